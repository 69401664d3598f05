# Lays out the resource folder and the helper folder of the build tree, and
# installs the same tree under the prefix.

set(TESSIK_NODE_MODULES "${CMAKE_SOURCE_DIR}/node_modules")
if(NOT EXISTS "${TESSIK_NODE_MODULES}/@tabler/icons/icons/outline")
  message(FATAL_ERROR "The npm assets are missing: run scripts/setup.sh first.")
endif()

# The 37 interface icons, by file name.
set(TESSIK_ICONS
  adjustments-horizontal alert-circle alert-triangle arrow-up-right badge-cc caret-up-down
  circle-check check square-rounded-check chevron-right clock x dots eraser file file-text
  files folder frame headphones info-circle language microphone minus palette player-pause
  pencil photo player-play plus arrow-forward-up search settings player-stop trash
  arrow-back-up video)

set(_fonts "${TESSIK_NODE_MODULES}/@expo-google-fonts")
file(GLOB TESSIK_CAPTION_FONTS
  "${_fonts}/montserrat/*/Montserrat_*.ttf"
  "${_fonts}/anton/*/Anton_*.ttf"
  "${_fonts}/bebas-neue/*/BebasNeue_*.ttf"
  "${_fonts}/nunito/*/Nunito_*.ttf"
  "${_fonts}/nunito-sans/*/NunitoSans_*.ttf"
  "${_fonts}/merriweather/*/Merriweather_*.ttf")
list(APPEND TESSIK_CAPTION_FONTS /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf)
set(TESSIK_UI_FONT /usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf)

find_program(TESSIK_FFMPEG ffmpeg REQUIRED)
find_program(TESSIK_FFPROBE ffprobe REQUIRED)
set(TESSIK_WHISPER_CLI "${CMAKE_SOURCE_DIR}/.whisper-cli" CACHE FILEPATH "The built whisper-cli")
get_filename_component(_whisper_real "${TESSIK_WHISPER_CLI}" REALPATH)
if(NOT EXISTS "${_whisper_real}")
  message(FATAL_ERROR "whisper-cli is missing (${TESSIK_WHISPER_CLI}): run scripts/setup.sh first.")
endif()

set(_outputs)
macro(_tessik_copy src dst)
  add_custom_command(OUTPUT "${dst}" COMMAND ${CMAKE_COMMAND} -E copy "${src}" "${dst}"
                     DEPENDS "${src}" VERBATIM)
  list(APPEND _outputs "${dst}")
endmacro()

foreach(icon IN LISTS TESSIK_ICONS)
  _tessik_copy("${TESSIK_NODE_MODULES}/@tabler/icons/icons/outline/${icon}.svg"
               "${TESSIK_RESOURCE_DIR}/Icons/${icon}.svg")
endforeach()
foreach(font IN LISTS TESSIK_CAPTION_FONTS)
  get_filename_component(name "${font}" NAME)
  _tessik_copy("${font}" "${TESSIK_RESOURCE_DIR}/Fonts/Captions/${name}")
endforeach()
_tessik_copy("${TESSIK_UI_FONT}" "${TESSIK_RESOURCE_DIR}/Fonts/Allo.ttf")

file(GLOB_RECURSE _art RELATIVE "${CMAKE_SOURCE_DIR}/resources" CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/resources/Brands/*" "${CMAKE_SOURCE_DIR}/resources/Art/*")
foreach(file IN LISTS _art)
  _tessik_copy("${CMAKE_SOURCE_DIR}/resources/${file}" "${TESSIK_RESOURCE_DIR}/${file}")
endforeach()

_tessik_copy("${TESSIK_FFMPEG}" "${TESSIK_HELPER_DIR}/ffmpeg")
_tessik_copy("${TESSIK_FFPROBE}" "${TESSIK_HELPER_DIR}/ffprobe")
_tessik_copy("${_whisper_real}" "${TESSIK_HELPER_DIR}/whisper-cli")

add_custom_target(tessik_layout ALL DEPENDS ${_outputs})

include(GNUInstallDirs)
install(DIRECTORY "${TESSIK_RESOURCE_DIR}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/tessik")
install(PROGRAMS "${TESSIK_HELPER_DIR}/ffmpeg" "${TESSIK_HELPER_DIR}/ffprobe" "${TESSIK_HELPER_DIR}/whisper-cli"
        DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/tessik")

# Engine code never links Qt Widgets. Anything under a folder named Views/, and
# the folders of the screens, belongs to the UI library.
set(TESSIK_UI_DIRS
  Components Features/Captions/Player Features/Captions/Editor Features/Captions/Style
  Features/Onboarding Features/Settings)

function(tessik_is_ui rel out)
  set(result FALSE)
  if(rel MATCHES "(^|/)Views/")
    set(result TRUE)
  elseif(rel MATCHES "^(Features/)?[^/]+\\.(cpp|h)$")
    set(result TRUE)
  else()
    foreach(dir IN LISTS TESSIK_UI_DIRS)
      if(rel MATCHES "^${dir}/")
        set(result TRUE)
      endif()
    endforeach()
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Splits the .cpp files under base into engine and UI lists (paths relative to base).
function(tessik_split_sources base suffix engine_out ui_out)
  file(GLOB_RECURSE all RELATIVE "${base}" CONFIGURE_DEPENDS "${base}/*${suffix}")
  set(engine)
  set(ui)
  foreach(rel IN LISTS all)
    tessik_is_ui("${rel}" is_ui)
    if(is_ui)
      list(APPEND ui "${base}/${rel}")
    else()
      list(APPEND engine "${base}/${rel}")
    endif()
  endforeach()
  set(${engine_out} ${engine} PARENT_SCOPE)
  set(${ui_out} ${ui} PARENT_SCOPE)
endfunction()
