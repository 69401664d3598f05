#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The interface icons by role; each name's text is its file in Icons/.
enum class IconName {
  adjustments,
  alertCircle,
  alertTriangle,
  arrowUpRight,
  captions,
  caretUpDown,
  check,
  checkMark,
  checkbox,
  chevronRight,
  clock,
  close,
  dots,
  eraser,
  file,
  fileText,
  files,
  folder,
  frame,
  headphones,
  info,
  language,
  microphone,
  minus,
  palette,
  pause,
  pencil,
  photo,
  play,
  plus,
  redo,
  search,
  settings,
  stop,
  trash,
  undo,
  video,
};

QString toString(IconName name);
std::optional<IconName> iconNameFrom(QStringView fileName);
const std::array<IconName, 37>& allIconNames();
