#pragma once

#include <QFont>
#include <QRawFont>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// One row of the font browser: the family name in its own face and, at the
// trailing end, the download ring, the check mark of the current family, the
// retry hint of a failed download or a short detail, in that order of
// precedence. Rows are painted by the lists' delegate, so thousands of them
// cost nothing until they are on screen.
namespace FontRow {

inline constexpr double height = 40;
inline constexpr double padding = 10;
inline constexpr double spacing = 8;
inline constexpr double radius = 8;

struct State {
  QString name;
  std::optional<QFont> font;        // an installed face, at 17 px
  std::optional<QRawFont> preview;  // a catalog family's preview face, when not installed
  QString detail;
  bool selected = false;
  std::optional<double> progress;  // 0..1 while the family installs
  bool failed = false;
  bool hovering = false;
};

void paint(QPainter& painter, const QRectF& rect, const State& row);
// "Download failed", "Downloading", else the detail.
QString accessibleValue(const State& row);

}  // namespace FontRow
