#pragma once

#include "Core/AlloText.h"
#include "Features/Captions/Engine/CaptionCue.h"
#include "Features/Captions/Views/CueListView/CueRowLayout.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// One row of the cue list: a cue with its span on the output time line.
struct CueRow {
  CaptionCue cue;
  double start = 0;
  double end = 0;
  bool canMerge = false;

  bool operator==(const CueRow&) const = default;
};

// How one row of the cue list is drawn and hit-tested, from a snapshot of all
// it shows. Row coordinates: origin at the row's top left, y downwards.
namespace CueCellView {

// What a point of a row is on.
struct Part {
  enum class Kind { word, time, menu, text };
  Kind kind = Kind::text;
  int word = -1;

  static Part wordAt(int i) { return {Kind::word, i}; }
  static Part time() { return {Kind::time, -1}; }
  static Part menu() { return {Kind::menu, -1}; }
  static Part text() { return {Kind::text, -1}; }
  bool operator==(const Part&) const = default;
};

struct Snapshot {
  CueRow row;
  CueRowLayout layout;
  bool active = false;
  std::optional<int> activeWord;
  bool hovered = false;
  std::optional<Part> hoverPart;
  bool editing = false;
  double editorHeight = 0;
  QString query;
  bool caseSensitive = false;

  bool operator==(const Snapshot&) const = default;
};

inline constexpr double textX = 70;
inline constexpr double top = 7;

double textWidth(double rowWidth);
// The height of the content: the editor's while editing, else the chips'.
double contentHeight(const Snapshot& s);
QRectF textArea(const Snapshot& s, double rowWidth);
QRectF timeSlot();
QRectF menuButton(double rowWidth);
// The rectangle a hover counts in: the row less its side margins and the gap below.
QRectF hoverArea(double rowWidth, double rowHeight);

// A row's start time as drawn: tabular figures, so every label's digits line up.
const AlloText& timeLabel(double start);

std::optional<Part> part(const Snapshot& s, QPointF p, double rowWidth, bool showingMenu);
void draw(QPainter& p, const Snapshot& s, double rowWidth, double rowHeight, const QRectF& clip);

}
