/*
 * Paints one row in two passes: the trailing element goes first and its width is recorded, then
 * the name gets whatever width remains. A full QFont goes to drawName, which lets font metrics
 * shorten the text, while a raw preview face goes to drawPreview, which places glyphs by hand.
 * Nothing is kept between calls, since State carries all the input. The accessible text is derived
 * from the same State, without painting.
 */
#include "Features/Captions/Views/FontBrowser/FontRow.h"

#include "Components/Icon.h"
#include "Components/ProgressRing.h"
#include "Core/Allo.h"
#include "Core/AlloText.h"
#include "Core/Theme.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>

namespace FontRow {

namespace {

// The name in a preview face, which holds only the name's own glyphs: cut
// before the glyph that would cross the end and followed by an ellipsis in the UI type.
void drawPreview(QPainter& painter, const QRawFont& face, const QString& name, const QRectF& box) {
  QRawFont raw = face;
  raw.setPixelSize(17);
  const QList<quint32> glyphs = raw.glyphIndexesForString(name);
  const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
  const QFont ui = Allo::font(TypeStyle::body);
  // Measured in the UI font because the preview face may have no glyph for the ellipsis.
  const double ellipsis = QFontMetricsF(ui).horizontalAdvance(QStringLiteral("…"));
  double total = 0;
  for (const QPointF& a : advances) total += a.x();
  const bool cut = total > box.width();
  QList<QPointF> positions;
  double x = 0;
  // Glyph positions lie on the baseline, not the top edge: with ascent 16 and descent 4 it sits 6
  // below the box centre, which centres the line vertically.
  const double baseline = box.center().y() + (raw.ascent() - raw.descent()) / 2;
  for (qsizetype i = 0; i < glyphs.size(); ++i) {
    // Room for the ellipsis is reserved only when cutting. In a box 100 wide with an ellipsis of
    // 12, glyphs are kept while their right edge is at most 88.
    if (cut && x + advances[i].x() > box.width() - ellipsis) break;
    positions.append(QPointF(box.left() + x, baseline));
    x += advances[i].x();
  }
  QGlyphRun run;
  run.setRawFont(raw);
  // Indexes and positions pair up one to one, so the glyph list is shortened to the positions the
  // loop produced.
  run.setGlyphIndexes(glyphs.mid(0, positions.size()));
  run.setPositions(positions);
  painter.setPen(Theme::ink);
  painter.drawGlyphRun(QPointF(0, 0), run);
  if (cut) {
    painter.setFont(ui);
    painter.drawText(QPointF(box.left() + x, baseline), QStringLiteral("…"));
  }
}

void drawName(QPainter& painter, const QFont& font, const QColor& color, const QString& name, const QRectF& box) {
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(color);
  const double baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
  painter.drawText(QPointF(box.left(), baseline), metrics.elidedText(name, Qt::ElideRight, box.width()));
}

}  // namespace

void paint(QPainter& painter, const QRectF& rect, const State& row) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor background = row.selected ? Theme::fill : row.hovering ? Theme::rowHover : QColor(Qt::transparent);
  if (background.alpha() > 0) painter.fillPath(Theme::continuous(rect, radius), background);

  // The trailing element first: the name takes what is left.
  double trailing = 0;
  const double right = rect.right() - padding;
  const double middle = rect.center().y();
  if (row.progress) {
    trailing = 14;
    ProgressRing::draw(painter, QRectF(right - 14, middle - 7, 14, 14), ProgressRing::arcFraction(*row.progress), 2);
  } else if (row.selected) {
    trailing = 14;
    Icon::draw(painter, QRectF(right - 14, middle - 7, 14, 14), IconName::checkMark, 14, Theme::ink);
  } else if (row.failed) {
    AlloText text(QStringLiteral("Try again"), TypeStyle::footnote, {});
    const QSizeF size = text.layout();
    // Icon, gap and text: a label 50 wide takes 67, and the icon starts 67 left of the right
    // padding.
    trailing = 13 + 4 + size.width();
    text.draw(painter, QPointF(right - size.width(), middle - size.height() / 2), Theme::dangerText);
    Icon::draw(painter, QRectF(right - trailing, middle - 6.5, 13, 13), IconName::alertCircle, 13, Theme::dangerText);
  } else if (!row.detail.isEmpty()) {
    AlloText text(row.detail, TypeStyle::footnote, {});
    const QSizeF size = text.layout();
    trailing = size.width();
    text.draw(painter, QPointF(right - size.width(), middle - size.height() / 2), Theme::textSecondary);
  }

  const double left = rect.left() + padding;
  // A row 300 wide leaves 280 for the name, or 258 beside a 14 wide ring and its spacing. The
  // lower bound prevents a negative width in very narrow rows.
  const QRectF box(left, rect.top(), std::max(0.0, right - left - (trailing > 0 ? trailing + spacing : 0)),
                   rect.height());
  // Intersecting keeps a clip the caller has already set; restore() then removes this one.
  painter.setClipRect(box.adjusted(0, 0, 1, 0), Qt::IntersectClip);
  if (row.font) drawName(painter, *row.font, Theme::ink, row.name, box);
  else if (row.preview && row.preview->isValid()) drawPreview(painter, *row.preview, row.name, box);
  else drawName(painter, Allo::font(TypeStyle::body), Theme::textSecondary, row.name, box);
  painter.restore();
}

QString accessibleValue(const State& row) {
  if (row.failed) return QStringLiteral("Download failed");
  if (row.progress) return QStringLiteral("Downloading");
  return row.detail;
}

}  // namespace FontRow
