/*
 * Keeps a process-wide index of font faces by PostScript name and family, and builds Qt fonts from
 * it. Font files are checked with FreeType, registered with Qt, then read through fontconfig into
 * face records; the system's faces come from a separate fontconfig configuration loaded on demand.
 * One mutex guards the index, and it is not recursive, so lookups finish the one-time registration
 * before they lock. Registered faces take precedence over system faces of the same name.
 */
#include "Features/Captions/Fonts/CaptionFonts.h"

#include "Core/Bundle.h"
#include "Core/CharacterSets.h"
#include "Core/Errors.h"
#include "Core/Places.h"
#include "Core/StoredFile.h"
#include "Features/Captions/Fonts/SfntTables.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QSet>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

namespace CaptionFonts {
namespace {

// fontconfig weight → the font-manager weight scale the font catalog works in
// (0..15, 5 regular, 9 bold). Values between two rows take the nearer one, the
// lighter on a tie (variable instances report in-between weights).
constexpr std::array<std::pair<int, int>, 12> kWeightTable{{
    {FC_WEIGHT_THIN, 2},      {FC_WEIGHT_EXTRALIGHT, 3}, {FC_WEIGHT_LIGHT, 4},     {FC_WEIGHT_DEMILIGHT, 4},
    {FC_WEIGHT_BOOK, 5},      {FC_WEIGHT_REGULAR, 5},    {FC_WEIGHT_MEDIUM, 6},    {FC_WEIGHT_DEMIBOLD, 8},
    {FC_WEIGHT_BOLD, 9},      {FC_WEIGHT_EXTRABOLD, 10}, {FC_WEIGHT_BLACK, 12},    {FC_WEIGHT_EXTRABLACK, 13},
}};

// Linear search with a strict comparison, so the earlier, lighter row keeps a tie: 190 lies 10
// from both demibold (180) and bold (200) and gives 8, not 9.
int managerWeight(double fcWeight) {
  int best = 5;
  double bestDistance = 1e9;
  for (const auto& [fc, weight] : kWeightTable) {
    const double distance = std::abs(fcWeight - fc);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = weight;
    }
  }
  return best;
}

QString patternString(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
  return QString::fromUtf8(reinterpret_cast<const char*>(value));
}

// Gives no face for a pattern without a PostScript name or family, since the index could not file
// it. The strings are copied, so the result outlives the pattern.
std::optional<Face> faceFromPattern(FcPattern* pattern) {
  FcBool variable = FcFalse;
  // The variable font itself; its named instances come as their own patterns.
  if (FcPatternGetBool(pattern, FC_VARIABLE, 0, &variable) == FcResultMatch && variable) return std::nullopt;
  Face face;
  face.postscript = patternString(pattern, FC_POSTSCRIPT_NAME);
  face.family = patternString(pattern, FC_FAMILY);
  face.style = patternString(pattern, FC_STYLE);
  face.file = patternString(pattern, FC_FILE);
  if (face.postscript.isEmpty() || face.family.isEmpty()) return std::nullopt;
  if (face.style.isEmpty()) face.style = QStringLiteral("Regular");
  double weight = FC_WEIGHT_REGULAR;
  int integer = 0;
  if (FcPatternGetDouble(pattern, FC_WEIGHT, 0, &weight) != FcResultMatch) {
    weight = FcPatternGetInteger(pattern, FC_WEIGHT, 0, &integer) == FcResultMatch ? integer : FC_WEIGHT_REGULAR;
  }
  face.weight = managerWeight(weight);
  int slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
  face.italic = slant != FC_SLANT_ROMAN;
  FcLangSet* languages = nullptr;
  // A territory variant such as "en-US" counts as English too; only a different language is
  // refused.
  face.english = FcPatternGetLangSet(pattern, FC_LANG, 0, &languages) == FcResultMatch && languages &&
                 FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("en")) != FcLangDifferentLang;
  return face;
}

QList<Face> facesOf(const FcFontSet* set) {
  QList<Face> result;
  if (!set) return result;
  for (int i = 0; i < set->nfont; ++i)
    if (auto face = faceFromPattern(set->fonts[i])) result.append(*face);
  return result;
}

// Reads the faces the way Qt's fontconfig database registers them, so family
// and style match what QFont resolves.
QList<Face> queryFaces(const QString& file) {
  // The index -1 asks fontconfig for all faces of the file, named instances included. The set
  // belongs to this function and can be destroyed once the faces are copied out.
  FcFontSet* set = FcFontSetCreate();
  const QByteArray path = QFile::encodeName(file);
  FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(path.constData()), static_cast<unsigned int>(-1), nullptr,
                     nullptr, set);
  QList<Face> faces = facesOf(set);
  FcFontSetDestroy(set);
  return faces;
}

// The offset list sets how many faces are tried, and its positions serve as FreeType face indexes.
// A face that fails to open or lacks a name is skipped without dropping the others. FreeType reads
// the memory in place, so the bytes must stay alive until each face is closed.
QList<FaceName> namesFromBytes(const QByteArray& bytes) {
  const QList<quint32> offsets = SfntTables::faceOffsets(bytes);
  if (offsets.isEmpty()) return {};
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return {};
  QList<FaceName> result;
  for (qsizetype i = 0; i < offsets.size(); ++i) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.constData()), FT_Long(bytes.size()),
                           FT_Long(i), &face) != 0)
      continue;
    const char* postscript = FT_Get_Postscript_Name(face);
    if (postscript && face->family_name)
      result.append({QString::fromUtf8(postscript), QString::fromUtf8(face->family_name)});
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return result;
}

// A registered file with the id Qt gave it, which is needed to remove it again, and the faces read
// at that time.
struct Registered {
  QString file;
  int id = -1;
  QList<Face> faces;
};

// The PostScript-name index. Registered faces come first, in registration
// order; the system's faces are read on the first lookup that needs them, and
// again when fontconfig finds its fonts or configuration changed (a font
// installed while the program runs), checked at most every two seconds.
struct Index {
  // Guards all the fields below. The member functions do not take it themselves; their callers
  // must already hold it.
  std::mutex lock;
  std::vector<Registered> registered;
  QHash<QString, Face> registeredByName;
  QHash<QString, QList<Face>> registeredByFamily;  // in registration order
  // A configuration of our own, so reading again never swaps the one Qt draws with.
  FcConfig* systemConfig = nullptr;
  std::chrono::steady_clock::time_point systemChecked;
  // Files seen in any reading so far. It is not cleared on a reload, so each path is handed to Qt
  // at most once.
  QSet<QString> systemFiles;
  QList<Face> system;
  QHash<QString, Face> systemByName;
  QHash<QString, QList<Face>> systemByFamily;

  // Recomputes both maps from the registered list. For a shared PostScript name the first entry
  // wins, while the family list keeps every face, duplicates included.
  void rebuild() {
    registeredByName.clear();
    registeredByFamily.clear();
    for (const Registered& r : registered)
      for (const Face& f : r.faces) {
        if (!registeredByName.contains(f.postscript)) registeredByName.insert(f.postscript, f);
        registeredByFamily[f.family].append(f);
      }
  }

  // Returns early while the loaded configuration is recent or still current. If loading fails, the
  // pointer stays null and the next call tries again without the two-second wait.
  void readSystem() {
    const auto now = std::chrono::steady_clock::now();
    if (systemConfig) {
      if (now - systemChecked < std::chrono::seconds(2)) return;
      systemChecked = now;
      if (FcConfigUptoDate(systemConfig)) return;
      FcConfigDestroy(systemConfig);
    }
    systemChecked = now;
    systemConfig = FcInitLoadConfigAndFonts();
    // Must be taken before the loop fills the set, or the first reading would hand the system's
    // fonts to Qt a second time.
    const bool first = systemFiles.isEmpty();
    system = facesOf(systemConfig ? FcConfigGetFonts(systemConfig, FcSetSystem) : nullptr);
    systemByName.clear();
    systemByFamily.clear();
    for (const Face& f : system) {
      if (!systemByName.contains(f.postscript)) systemByName.insert(f.postscript, f);
      systemByFamily[f.family].append(f);
      if (!systemFiles.contains(f.file)) {
        systemFiles.insert(f.file);
        // Qt read the system's fonts at start: a file that came later is made known to it.
        if (!first) QFontDatabase::addApplicationFont(f.file);
      }
    }
  }
};

Index& index() {
  static Index shared;
  return shared;
}

std::once_flag registrationOnce;

// Sort key for a path. Decomposing makes an accented letter compare the same whether it is stored
// composed or not. Code points also order characters beyond U+FFFF last: as UTF-16, U+1F600 begins
// with D83D and would sort before U+FF21.
std::vector<char32_t> codePoints(const QString& text) {
  const QList<uint> ucs4 = text.normalized(QString::NormalizationForm_D).toUcs4();
  return {ucs4.begin(), ucs4.end()};
}

}

QString directory() { return Places::applicationSupport() + QStringLiteral("/Fonts"); }

const QSet<QString>& extensions() {
  static const QSet<QString> set{QStringLiteral("ttf"), QStringLiteral("otf"), QStringLiteral("ttc")};
  return set;
}

// Matching goes by suffix alone, so a folder named "x.ttf" is listed as well; reading it later
// yields no names and it is passed over. Keys are computed once per path instead of in each
// comparison.
QStringList files(const QString& folder) {
  if (!QFileInfo(folder).isDir()) return {};
  QStringList found;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (extensions().contains(QFileInfo(path).suffix().toLower())) found.append(path);
  }
  std::vector<std::pair<std::vector<char32_t>, QString>> keyed;
  keyed.reserve(found.size());
  for (const QString& path : found) keyed.emplace_back(codePoints(path), path);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QStringList sorted;
  for (auto& [key, path] : keyed) sorted.append(path);
  return sorted;
}

// The order matters: shipped files come first, so they win when a file in the font folder carries
// the same PostScript name.
QStringList registrationFiles() {
  QStringList list = files(Bundle::module().resourcePath() + QStringLiteral("/Fonts/Captions"));
  list += files(directory());
  return list;
}

// Call this without holding the index lock, because registering takes it.
void registration() {
  std::call_once(registrationOnce, [] { registerFiles(registrationFiles()); });
}

void registerFiles(const QStringList& list) {
  Index& idx = index();
  std::lock_guard guard(idx.lock);
  bool changed = false;
  for (const QString& file : list) {
    // Tested before the old entry is touched, so a file that has become unreadable keeps its
    // earlier registration.
    if (names(file).isEmpty()) continue;
    auto old = std::find_if(idx.registered.begin(), idx.registered.end(),
                            [&](const Registered& r) { return r.file == file; });
    // A replaced file goes to the end of the list. If A and B share a name and A is registered
    // again, B now wins the lookup.
    if (old != idx.registered.end()) {
      QFontDatabase::removeApplicationFont(old->id);
      idx.registered.erase(old);
      changed = true;
    }
    const int id = QFontDatabase::addApplicationFont(file);
    if (id < 0) continue;
    idx.registered.push_back({file, id, queryFaces(file)});
    changed = true;
  }
  if (changed) idx.rebuild();
}

// Each matching entry is removed from Qt as the predicate visits it; the maps are rebuilt only if
// something matched.
void unregisterFiles(const QStringList& list) {
  Index& idx = index();
  std::lock_guard guard(idx.lock);
  const auto removed = std::remove_if(idx.registered.begin(), idx.registered.end(), [&](const Registered& r) {
    if (!list.contains(r.file)) return false;
    QFontDatabase::removeApplicationFont(r.id);
    return true;
  });
  if (removed == idx.registered.end()) return;
  idx.registered.erase(removed, idx.registered.end());
  idx.rebuild();
}

QList<FaceName> names(const QString& file) {
  try {
    // Regular files only, read without blocking: a pipe among the fonts would stall the start.
    const std::optional<QByteArray> bytes = StoredFile::read(file);
    return bytes ? namesFromBytes(*bytes) : QList<FaceName>();
  } catch (const TessikError&) {
    return {};
  }
}

bool isFont(const QByteArray& bytes) { return !namesFromBytes(bytes).isEmpty(); }

// "Source Sans 3" becomes "Source-Sans-3", and "A & B" becomes "A-B", since a run of separators
// ends a piece only once. A name without any alphanumeric character gives an empty string.
QString folderName(const QString& family) {
  QStringList pieces;
  QString piece;
  for (char32_t c : family.toUcs4()) {
    if (CharacterSets::isAlphanumeric(c)) {
      piece += QString::fromUcs4(&c, 1);
    } else if (!piece.isEmpty()) {
      pieces.append(piece);
      piece.clear();
    }
  }
  if (!piece.isEmpty()) pieces.append(piece);
  return pieces.join(QLatin1Char('-'));
}

std::optional<Face> face(const QString& postscript) {
  registration();
  Index& idx = index();
  std::lock_guard guard(idx.lock);
  // A hit here returns before the system's fonts are read, which keeps lookups of registered fonts
  // cheap.
  if (auto it = idx.registeredByName.constFind(postscript); it != idx.registeredByName.cend()) return *it;
  idx.readSystem();
  if (auto it = idx.systemByName.constFind(postscript); it != idx.systemByName.cend()) return *it;
  return std::nullopt;
}

QList<Face> faces() {
  registration();
  Index& idx = index();
  std::lock_guard guard(idx.lock);
  idx.readSystem();
  QList<Face> all;
  for (const Registered& r : idx.registered) all += r.faces;
  all += idx.system;
  return all;
}

QList<Face> faces(const QString& family) {
  registration();
  Index& idx = index();
  std::lock_guard guard(idx.lock);
  idx.readSystem();
  return idx.registeredByFamily.value(family) + idx.systemByFamily.value(family);
}

// The style name picks the exact face within the family, such as "Black" beside "Bold". Sizes
// below 1 are raised to 1, as Qt refuses a pixel size of zero or less.
QFont font(const QString& postscript, int pixelSize) {
  const std::optional<Face> found = face(postscript);
  QFont result(found ? found->family : QStringLiteral("sans-serif"));
  if (found) {
    result.setStyleName(found->style);
    result.setItalic(found->italic);
  } else {
    result.setStyleHint(QFont::SansSerif);
  }
  result.setPixelSize(std::max(1, pixelSize));
  result.setHintingPreference(QFont::PreferNoHinting);
  return result;
}

// QFont takes whole pixels, so the face is loaded at the rounded size and then set to the exact
// one: 64.4 loads at 64 and 0.3 loads at 1. Zero or a negative size gives 1.
QRawFont rawFont(const QString& postscript, qreal pixelSize) {
  QRawFont raw = QRawFont::fromFont(font(postscript, std::max(1, int(std::lround(pixelSize)))));
  raw.setPixelSize(pixelSize > 0 ? pixelSize : 1);
  return raw;
}

// Entry 6 of the OpenType name table is the PostScript name. It comes from the font actually
// loaded, so a substitute reports its own name.
QString postScriptName(const QRawFont& font) {
  return SfntTables::name(font.fontTable("name"), 6);
}

}
