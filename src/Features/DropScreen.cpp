/*
 * Paints the drop overlay and keeps its mascot and texts in place while two animated values run. A
 * new pointer position sets a target for the lean, whose changes lay the column out again, while
 * the arrival value scales the whole column. The dashed frame is painted here rather than by a
 * child, its phase advanced by a ticker that exists only for a taken drop with motion allowed. The
 * offer is fixed at construction, so another offer needs another overlay.
 */
#include "Features/DropScreen.h"

#include "Components/FrameClock.h"
#include "Components/PetSceneView.h"
#include "Components/TextView.h"
#include "Components/Transition.h"
#include "Core/Motion.h"
#include "Core/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

}

DropScreen::DropScreen(const DropOffer& offer, QWidget* parent) : QWidget(parent), offer_(offer) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAccessibleName(offer_.title() + QStringLiteral(", ") + offer_.detail());
  const bool taken = offer_.target.kind == DropOffer::Target::Kind::tool;
  // The column of mascot and texts, scaled about the overlay's centre as it arrives.
  content_ = new QWidget(this);
  content_->setAttribute(Qt::WA_TransparentForMouseEvents);
  scaling_ = new FadeEffect;
  content_->setGraphicsEffect(scaling_);
  mascot_ = new PetSceneView(taken ? PetScene::Name::catching : PetScene::Name::refusing, 1.7,
                             PetSceneView::Energy::lively, content_);
  title_ = new TextView(offer_.title(), TypeStyle::pageTitle, Theme::ink, {.alignment = Qt::AlignHCenter}, content_);
  detail_ = new TextView(offer_.detail(), TypeStyle::body, Theme::textSecondary, {.alignment = Qt::AlignHCenter, .maxLines = 1, .elision = Qt::ElideMiddle},
                         content_);
  detail_->setWraps(true, 420);
  // Without the ticker the phase stays 0 and the frame stands still.
  if (taken && !Motion::reducesMotion()) {
    ticker_ = new FrameTicker(this, 0, [this](double t) {
      // The negative start marks that no tick has come yet; the first tick becomes time zero, so
      // the march begins at phase 0.
      if (started_ < 0) started_ = t;
      // 14 is one dash of 5 plus one gap of 9, so the jump back to 0 doesn't show. After 0.45 s
      // the phase is -7.
      dashPhase_ = -14 * std::fmod((t - started_) / 0.9, 1.0);
      update();
    });
  }
  connect(&lean_, &AnimatedValue::changed, this, &DropScreen::placeContent);
  connect(&arrival_, &AnimatedValue::changed, this, [this] {
    scaling_->set(1, arrival_.toDouble());
    // Settled at full size, the column draws straight again.
    if (arrival_.toDouble() >= 1 && !arrival_.animating()) content_->setGraphicsEffect(nullptr);
  });
  // The starting scale must be in place before the animation begins, or the first frame could show
  // another size.
  scaling_->set(1, arrival_.toDouble());
  arrival_.setTarget(1.0, Motion::screen());
  if (parent) setGeometry(parent->rect());
  // A hidden widget gets its resize event only once it is shown, so the first layout is done
  // directly.
  placeContent();
}

bool DropScreen::follows() const {
  return !Motion::reducesMotion() && offer_.target.kind == DropOffer::Target::Kind::tool;
}

QPointF DropScreen::lean(QPointF pointer, QSizeF size, bool follows) {
  // An overlay without a size has no centre to measure from and would divide by zero.
  if (!follows || size.width() <= 0 || size.height() <= 0) return {};
  // The pointer's share of each side, less one half, is scaled: the centre gives 0, a quarter of
  // the way across gives -9 sideways.
  return {(pointer.x() / size.width() - 0.5) * 36, (pointer.y() / size.height() - 0.5) * 28};
}

QPointF DropScreen::targetLean() const { return lean(pointer_, size(), follows()); }

void DropScreen::setPointer(QPoint pointer) {
  if (pointer_ == pointer) return;
  pointer_ = pointer;
  lean_.setTarget(targetLean(), Motion::follow());
}

void DropScreen::resizeEvent(QResizeEvent*) {
  // The column's container covers the whole overlay, so placeContent() can use the overlay's own
  // coordinates.
  content_->setGeometry(rect());
  // Only a new pointer position springs; a new size moves the mascot at once.
  if (!lean_.animating()) lean_.jumpTo(targetLean());
  placeContent();
}

// Centres the column by its full height. The lean is added to the mascot alone, so the texts stay
// still while it moves.
void DropScreen::placeContent() {
  const QSize pet = mascot_->sizeHint();
  // Leaves 48 on either side up to a width of 900: an overlay 600 wide gives 504, and one under 96
  // gives 0 instead of a negative width.
  const int textWidth = std::max(0, std::min(width() - 96, 900));
  const int titleH = title_->heightForWidth(textWidth);
  const QSize detailSize(std::min(textWidth, 420), detail_->heightForWidth(std::min(textWidth, 420)));
  const int total = pet.height() + 32 + titleH + 8 + detailSize.height();
  int y = (height() - total) / 2;
  const QPointF offset = lean_.value().toPointF();
  mascot_->setGeometry(QRect(QPoint((width() - pet.width()) / 2 + static_cast<int>(std::lround(offset.x())),
                                    y + static_cast<int>(std::lround(offset.y()))),
                             pet));
  y += pet.height() + 32;
  title_->setGeometry((width() - textWidth) / 2, y, textWidth, titleH);
  y += titleH + 8;
  detail_->setGeometry((width() - detailSize.width()) / 2, y, detailSize.width(), detailSize.height());
}

void DropScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = rect();
  painter.fillRect(area, withAlpha(Theme::shell, 0.36));
  QRadialGradient glow(area.center(), 380);
  // Inside the first stop the glow keeps one strength, so it is even for 60 around the centre and
  // then fades out at 380.
  glow.setColorAt(60.0 / 380, withAlpha(Theme::shell, 0.6));
  glow.setColorAt(1, withAlpha(Theme::shell, 0));
  painter.fillRect(area, glow);

  const bool taken = offer_.target.kind == DropOffer::Target::Kind::tool;
  // Stroked inside its outline: the path runs half a line width in from the 16 pt inset.
  const double line = 2.2;
  const QRectF frame = area.adjusted(16 + line / 2, 16 + line / 2, -16 - line / 2, -16 - line / 2);
  QPen pen(taken ? Theme::brand : withAlpha(Theme::iconMuted, 0.7), line, Qt::CustomDashLine, Qt::RoundCap,
           Qt::RoundJoin);
  pen.setMiterLimit(10);
  // Qt measures dash patterns and offsets in pen widths, hence the division by the line width. The
  // round caps add half a width to both ends of a dash, so it looks longer than 5.
  pen.setDashPattern({5 / line, 9 / line});
  pen.setDashOffset((taken ? dashPhase_ : 0) / line);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The radius shrinks with the path, so the stroke's outer edge keeps a corner of 14.
  painter.drawPath(Theme::continuous(frame, 14 - line / 2));
}
