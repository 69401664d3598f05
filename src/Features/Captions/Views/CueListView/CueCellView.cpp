/*
 * Lays out, hit-tests and paints one cue row from a Snapshot, with no widget or row state of its
 * own. Painting and hit-testing use the same chip layout and menu rectangle, so a change to either
 * moves what is seen and what is clicked together. Only the time labels are kept between calls.
 */
#include "Features/Captions/Views/CueListView/CueCellView.h"

#include "Core/DisplayFormat.h"
#include "Core/Theme.h"
#include "Features/Captions/Views/CueListView/CueStyle.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <algorithm>

namespace CueCellView {

// Never below 40, so a very narrow row lets the text run past its edge instead of giving it no
// width or a negative one.
double textWidth(double rowWidth) { return std::max(rowWidth - textX - 8 - 4, 40.0); }

double contentHeight(const Snapshot& s) { return s.editing ? s.editorHeight : s.layout.height; }

QRectF textArea(const Snapshot& s, double rowWidth) { return {textX, top, textWidth(rowWidth), contentHeight(s)}; }

QRectF timeSlot() { return {16, top, 44, CueStyle::timeHeight()}; }

// Ends at the text area's right edge and so lies over the text, which is why part tests it first.
QRectF menuButton(double rowWidth) { return {textX + textWidth(rowWidth) - 22, 6, 22, 22}; }

// The same rectangle that draw fills: inset by 8 on both sides, with 2 left free below as the gap
// between rows.
QRectF hoverArea(double rowWidth, double rowHeight) { return {8, 0, rowWidth - 16, rowHeight - 2}; }

// The reference points into the cache, and a later call may clear or regrow it, so use it before
// asking for another label.
const AlloText& timeLabel(double start) {
  // Laid out once per text: a row repaints on every active-word change.
  static QHash<QString, AlloText> labels;
  const QString text = Format::cueTime(start);
  if (const auto found = labels.constFind(text); found != labels.constEnd()) return *found;
  // Starts afresh once the cache has passed 4096 texts, which keeps it from growing without end.
  if (labels.size() > 4096) labels.clear();
  return *labels.insert(text, AlloText(text, CueStyle::timeFont(), {.tabular = true}));
}

// The first match wins, from the topmost target down. While editing, only the time can be hit,
// since the menu, words and text are all ruled out.
std::optional<Part> part(const Snapshot& s, QPointF p, double rowWidth, bool showingMenu) {
  if (showingMenu && !s.editing && menuButton(rowWidth).contains(p)) return Part::menu();
  if (timeSlot().contains(p)) return Part::time();
  if (s.editing) return std::nullopt;
  // Chips are laid out from the text area's corner, so the point is moved into their coordinates;
  // draw moves the chips the other way.
  const QPointF inText = p - QPointF(textX, top);
  for (int i = 0; i < s.layout.chips.size(); ++i)
    if (s.layout.chips[i].contains(inText)) return Part::wordAt(i);
  if (textArea(s, rowWidth).contains(p)) return Part::text();
  return std::nullopt;
}

void draw(QPainter& p, const Snapshot& s, double rowWidth, double rowHeight, const QRectF& clip) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF background(8, 0, rowWidth - 16, rowHeight - 2);
  if (s.active || s.hovered) {
    p.setBrush(s.active ? CueStyle::fill : CueStyle::rowHover);
    p.drawPath(Theme::continuous(background, 10));
  }
  timeLabel(s.row.start).draw(p, QPointF(16, 10), s.active ? Theme::ink : Theme::textTertiary);
  if (s.editing) return;

  p.setFont(CueStyle::wordFont());
  const QFontMetricsF metrics(CueStyle::wordFont());
  const Qt::CaseSensitivity sensitivity = s.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
  const auto& words = s.row.cue.words;
  // Bounded by both lists, so a layout that does not match the cue's words cannot read past either
  // end.
  for (int i = 0; i < s.layout.chips.size() && i < words.size(); ++i) {
    const QRectF chip = s.layout.chips[i].translated(textX, top);
    if (!chip.intersects(clip)) continue;
    const bool activeWord = s.activeWord == i;
    const bool match = !s.query.isEmpty() && words[i].text.contains(s.query, sensitivity);
    std::optional<QColor> fill;
    // One fill per word: the active word beats a search match, and a match beats hover.
    if (activeWord) fill = QColor(Theme::brand.red(), Theme::brand.green(), Theme::brand.blue(), 89);
    else if (match) fill = QColor(Theme::azure.red(), Theme::azure.green(), Theme::azure.blue(), 77);
    else if (s.hoverPart == Part::wordAt(i)) fill = CueStyle::fillHover;
    if (fill) {
      p.setPen(Qt::NoPen);
      p.setBrush(*fill);
      p.drawRoundedRect(chip, 5, 5);
    }
    p.setPen(activeWord ? Theme::ink : s.layout.fillers.value(i) ? Theme::textTertiary : Theme::textSecondary);
    // drawText takes the baseline, so the ascent is added to the chip's top, after an inset of 2
    // across and 1 down.
    p.drawText(QPointF(chip.x() + 2, chip.y() + 1 + metrics.ascent()), words[i].text);
  }
  if (s.hovered) {
    const QRectF button = menuButton(rowWidth);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::raised);
    p.drawEllipse(button);
    if (s.hoverPart == Part::menu()) {
      p.setBrush(CueStyle::fillHover);
      p.drawEllipse(button);
    }
    const QImage& dots = CueStyle::dots();
    if (!dots.isNull()) {
      const QSizeF size = dots.deviceIndependentSize();
      p.drawImage(QRectF(button.center() - QPointF(size.width() / 2, size.height() / 2), size), dots);
    }
  }
}

}
