# The program's FFmpeg, loaded on first use: every function the FFmpeg
# libraries export gets a stub in the program that jumps through a table; the
# table starts out pointing at a path that loads the libraries (LazyFfmpeg.cpp)
# and fills it. The program then starts without mapping and relocating FFmpeg
# and the many libraries it needs, which its first frame does not use.
#
# tessik_lazy_ffmpeg(<target>) adds the stubs and the loader to an executable
# and keeps the FFmpeg libraries out of its needed list. The stubs are hidden:
# the libraries, once loaded, call each other directly.
enable_language(ASM)

function(tessik_lazy_ffmpeg target)
  set(generated "${CMAKE_BINARY_DIR}/generated-lazy-ffmpeg")
  set(stubs "${generated}/LazyFfmpegStubs.S")
  set(names "${generated}/LazyFfmpegNames.inc")
  set(libraries "")
  set(entries "")
  set(asm "\t.text\n")
  set(table "")
  set(index 0)
  set(library_index 0)
  foreach(file IN LISTS FFMPEG_LINK_LIBRARIES)
    get_filename_component(real "${file}" REALPATH)
    get_filename_component(name "${real}" NAME)
    if(NOT name MATCHES "^(lib[a-z0-9_]+\\.so\\.[0-9]+)")
      message(FATAL_ERROR "unexpected FFmpeg library name ${name}")
    endif()
    string(APPEND libraries "    \"${CMAKE_MATCH_1}\",\n")
    execute_process(COMMAND "${CMAKE_NM}" -D --defined-only "${real}" OUTPUT_VARIABLE listing
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" lines "${listing}")
    set(seen "")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^[0-9a-f]+ T ([A-Za-z_][A-Za-z0-9_]*)")
        continue()
      endif()
      set(symbol "${CMAKE_MATCH_1}")
      if(symbol IN_LIST seen)
        continue()
      endif()
      list(APPEND seen "${symbol}")
      math(EXPR offset "${index} * 8")
      string(APPEND asm "\t.globl ${symbol}\n\t.hidden ${symbol}\n\t.type ${symbol}, @function\n${symbol}:\n"
                        "\tjmp *tessik_ffmpeg_table+${offset}(%rip)\n"
                        ".Llazy${index}:\n\tpushq $${index}\n\tjmp tessik_ffmpeg_lazy\n")
      string(APPEND table "\t.quad .Llazy${index}\n")
      string(APPEND entries "    {${library_index}, \"${symbol}\"},\n")
      math(EXPR index "${index} + 1")
    endforeach()
    math(EXPR library_index "${library_index} + 1")
  endforeach()
  # The first call of any function: keep its arguments (integer, vector and
  # the vector count of a variadic call), fill the table, then go on into the
  # function itself.
  string(APPEND asm [=[
	.type tessik_ffmpeg_lazy, @function
tessik_ffmpeg_lazy:
	pushq %rdi
	pushq %rsi
	pushq %rdx
	pushq %rcx
	pushq %r8
	pushq %r9
	pushq %rax
	subq $136, %rsp
	movdqu %xmm0, 0(%rsp)
	movdqu %xmm1, 16(%rsp)
	movdqu %xmm2, 32(%rsp)
	movdqu %xmm3, 48(%rsp)
	movdqu %xmm4, 64(%rsp)
	movdqu %xmm5, 80(%rsp)
	movdqu %xmm6, 96(%rsp)
	movdqu %xmm7, 112(%rsp)
	call tessik_ffmpeg_resolve@PLT
	movdqu 0(%rsp), %xmm0
	movdqu 16(%rsp), %xmm1
	movdqu 32(%rsp), %xmm2
	movdqu 48(%rsp), %xmm3
	movdqu 64(%rsp), %xmm4
	movdqu 80(%rsp), %xmm5
	movdqu 96(%rsp), %xmm6
	movdqu 112(%rsp), %xmm7
	addq $136, %rsp
	popq %rax
	popq %r9
	popq %r8
	popq %rcx
	popq %rdx
	popq %rsi
	popq %rdi
	popq %r11
	leaq tessik_ffmpeg_table(%rip), %r10
	jmp *(%r10,%r11,8)

	.data
	.balign 8
	.globl tessik_ffmpeg_table
	.hidden tessik_ffmpeg_table
tessik_ffmpeg_table:
]=])
  string(APPEND asm "${table}\t.section .note.GNU-stack,\"\",@progbits\n")
  file(WRITE "${stubs}.new" "${asm}")
  file(WRITE "${names}.new" "// Generated: the libraries, and each stub's library and function.\n"
                            "static const char* const lazyFfmpegLibraries[] = {\n${libraries}};\n"
                            "static const LazyFfmpegSymbol lazyFfmpegSymbols[] = {\n${entries}};\n")
  foreach(out IN ITEMS "${stubs}" "${names}")
    file(COPY_FILE "${out}.new" "${out}" ONLY_IF_DIFFERENT)
    file(REMOVE "${out}.new")
  endforeach()
  target_sources(${target} PRIVATE "${stubs}" "${PROJECT_SOURCE_DIR}/src/LazyFfmpeg.cpp")
  target_include_directories(${target} PRIVATE "${generated}")
  # The stubs come first, so the libraries satisfy nothing and are left out.
  target_link_options(${target} PRIVATE "LINKER:--as-needed")
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
endfunction()
