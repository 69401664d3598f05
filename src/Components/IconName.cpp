/*
 * Translates between icon names and file names in both directions through one table, which also
 * supplies the list of all names. Both lookups scan the table from the top and report a miss with
 * an empty result.
 */
#include "Components/IconName.h"

namespace {

struct Entry {
  IconName name;
  const char* file;
};

// The count 37 is repeated in allIconNames and must change with the table. A row too many does not
// compile; a row too few leaves a last entry with a null file pointer. Names and files can look
// crossed: check is "circle-check", while checkMark is "check".
constexpr std::array<Entry, 37> entries{{
    {IconName::adjustments, "adjustments-horizontal"},
    {IconName::alertCircle, "alert-circle"},
    {IconName::alertTriangle, "alert-triangle"},
    {IconName::arrowUpRight, "arrow-up-right"},
    {IconName::captions, "badge-cc"},
    {IconName::caretUpDown, "caret-up-down"},
    {IconName::check, "circle-check"},
    {IconName::checkMark, "check"},
    {IconName::checkbox, "square-rounded-check"},
    {IconName::chevronRight, "chevron-right"},
    {IconName::clock, "clock"},
    {IconName::close, "x"},
    {IconName::dots, "dots"},
    {IconName::eraser, "eraser"},
    {IconName::file, "file"},
    {IconName::fileText, "file-text"},
    {IconName::files, "files"},
    {IconName::folder, "folder"},
    {IconName::frame, "frame"},
    {IconName::headphones, "headphones"},
    {IconName::info, "info-circle"},
    {IconName::language, "language"},
    {IconName::microphone, "microphone"},
    {IconName::minus, "minus"},
    {IconName::palette, "palette"},
    {IconName::pause, "player-pause"},
    {IconName::pencil, "pencil"},
    {IconName::photo, "photo"},
    {IconName::play, "player-play"},
    {IconName::plus, "plus"},
    {IconName::redo, "arrow-forward-up"},
    {IconName::search, "search"},
    {IconName::settings, "settings"},
    {IconName::stop, "player-stop"},
    {IconName::trash, "trash"},
    {IconName::undo, "arrow-back-up"},
    {IconName::video, "video"},
}};

}

QString toString(IconName name) {
  for (const Entry& e : entries)
    if (e.name == name) return QString::fromLatin1(e.file);
  return {};
}

// The match is exact and case-sensitive, and it is made on the file name: "x" gives close, but
// "close" gives nothing.
std::optional<IconName> iconNameFrom(QStringView fileName) {
  for (const Entry& e : entries)
    if (fileName == QLatin1String(e.file)) return e.name;
  return std::nullopt;
}

const std::array<IconName, 37>& allIconNames() {
  // Filled once, on the first call, in table order; being static, it stays valid for callers that
  // keep the reference.
  static const std::array<IconName, 37> names = [] {
    std::array<IconName, 37> out{};
    for (size_t i = 0; i < entries.size(); ++i) out[i] = entries[i].name;
    return out;
  }();
  return names;
}
