/*
 * Covers its host with a dimmed backdrop, centres a card around the caller's content, and reports
 * Escape or a backdrop click through a callback. Resizes, layout requests and the show event all
 * lead to placeCard, which measures the card and sets cardRect_ for painting and hit tests. On the
 * first show with motion allowed, the card is grabbed into snapshot_ and moved out of view while
 * scale_ grows; at full scale the picture is dropped and the real widget comes back. The
 * destructor queues the return of focus to the widget that held it before.
 */
#include "Components/TessikDialog.h"

#include "Components/FocusRing.h"
#include "Components/KitKeys.h"
#include "Components/TessikPanel.h"
#include "Core/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double shadowBlur = 40;
constexpr double shadowDrop = 16;
// The blur spreads about one radius past the card on every side.
constexpr int shadowMargin = 40;

// The border is a child widget of its own, because a parent paints beneath its children and
// content reaching the card's edge would cover a border painted there.
class Card : public QWidget {
public:
  explicit Card(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    border_ = new QWidget(this);
    border_->setAttribute(Qt::WA_TransparentForMouseEvents);
    border_->installEventFilter(this);
    setAccessibleName(QString());
  }

protected:
  // Clicks on the card, its border included, stay on the card.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    TessikPanel::paintBackground(painter, rect());
  }

  void resizeEvent(QResizeEvent*) override {
    border_->setGeometry(rect());
    border_->raise();
  }

  void childEvent(QChildEvent* event) override {
    QWidget::childEvent(event);
    // The border's own ChildAdded event arrives while the constructor is still creating it, before
    // border_ is assigned, hence the null test. Later children would otherwise stack above the
    // border.
    if (border_ && event->type() == QEvent::ChildAdded) border_->raise();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == border_ && event->type() == QEvent::Paint) {
      QPainter painter(border_);
      TessikPanel::paintBorder(painter, border_->rect());
      // Returning true ends the paint event here, so the plain QWidget needs no subclass to draw
      // the border.
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }

private:
  QWidget* border_ = nullptr;
};

// Three box blurs come close to a Gaussian; applied to the alpha channel only
// (of a non-premultiplied image), which comes out over black.
void boxBlur(QImage& image, int radius) {
  if (radius <= 0) return;
  const int w = image.width(), h = image.height();
  std::vector<int> alpha(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)] = qAlpha(row[x]);
  }
  std::vector<int> line(std::max(w, h));
  std::vector<int> out(std::max(w, h));
  // count lines of length values, each value `step` after the one before.
  const auto pass = [&](int count, int length, std::size_t lineStep, std::size_t step) {
    for (int c = 0; c < count; ++c) {
      int* first = alpha.data() + std::size_t(c) * lineStep;
      // The line is copied first because the window still needs the unblurred values behind the
      // current position when results are written back.
      for (int i = 0; i < length; ++i) line[i] = first[std::size_t(i) * step];
      int sum = 0;
      for (int i = -radius; i <= radius; ++i) sum += line[std::clamp(i, 0, length - 1)];
      for (int i = 0; i < length; ++i) {
        out[i] = sum / (2 * radius + 1);
        sum += line[std::min(i + radius + 1, length - 1)] - line[std::max(i - radius, 0)];
      }
      for (int i = 0; i < length; ++i) first[std::size_t(i) * step] = out[i];
    }
  };
  // Each round blurs the rows, then the columns; the columns start one element apart and step a
  // whole row width.
  for (int round = 0; round < 3; ++round) {
    pass(h, w, std::size_t(w), 1);
    pass(w, h, 1, std::size_t(w));
  }
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) row[x] = qRgba(0, 0, 0, alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)]);
  }
}

}

namespace {

// The dialog as a whole: a dialog named by its own name or by the card's heading.
class DialogAccessible : public QAccessibleWidget {
public:
  explicit DialogAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Dialog) {}

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
    // The heading is recognised by an accessible description of "heading" in any letter case.
    // Hidden or unnamed ones are passed over, and the first match wins.
    for (const QWidget* child : widget()->findChildren<QWidget*>())
      if (child->accessibleDescription().compare(QStringLiteral("heading"), Qt::CaseInsensitive) == 0 &&
          child->isVisibleTo(widget()) && !child->accessibleName().isEmpty())
        return child->accessibleName();
    return QStringLiteral("Dialog");
  }
};

// A null result tells Qt to try other factories, so widgets other than dialogs keep their usual
// interface.
QAccessibleInterface* dialogFactory(const QString&, QObject* object) {
  if (auto* dialog = qobject_cast<TessikDialog*>(object)) return new DialogAccessible(dialog);
  return nullptr;
}

}

TessikDialog::TessikDialog(QWidget* host, double width, std::function<void()> onCancel, QWidget* content)
    : QWidget(host), width_(width), onCancel_(std::move(onCancel)), card_(new Card(this)) {
  static const bool installed = [] {
    QAccessible::installFactory(dialogFactory);
    return true;
  }();
  (void)installed;
  // The focus has to be read here, because showEvent moves it to the dialog. openerRing_ also
  // keeps whether the ring was showing, so that the focus can return in the same manner.
  opener_ = QApplication::focusWidget();
  openerRing_ = opener_ && FocusRing::shown(opener_);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_NoSystemBackground);
  card_->setAccessibleName(QStringLiteral("Dialog"));
  auto* stack = new QVBoxLayout(card_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  // Adding the content to the layout makes it a child of the card, which then owns it.
  stack->addWidget(content);
  card_->setFixedWidth(static_cast<int>(std::round(width_)));
  card_->installEventFilter(this);
  connect(&scale_, &AnimatedValue::changed, this, [this] {
    if (scale_.toDouble() >= 1.0 && !snapshot_.isNull()) {
      // The picture must go before placeCard runs, since placeCard moves the card only when
      // snapshot_ is null.
      snapshot_ = QPixmap();
      placeCard();
    }
    update();
  });
  if (host) {
    host->installEventFilter(this);
    setGeometry(host->rect());
  }
  raise();
  placeCard();
}

TessikDialog::~TessikDialog() {
  // The page under the dialog is given back after this: hand the focus over on the next turn.
  QPointer<QWidget> opener = opener_;
  if (!opener) return;
  const bool ring = openerRing_;
  // The opener is the timer's context, so the call is dropped if it is destroyed first. The lambda
  // captures only copies, as the dialog no longer exists when it runs.
  QTimer::singleShot(0, opener, [opener, ring] {
    if (!opener || !opener->isVisible() || !opener->isEnabled()) return;
    if (QWidget* now = QApplication::focusWidget(); now && now->window() == opener->window()) {
      for (QWidget* w = now; w; w = w->parentWidget())
        if (qobject_cast<TessikDialog*>(w)) return;  // another dialog holds it
    }
    if (ring) KitKeys::focusFromKeyboard(opener);
    else opener->setFocus(Qt::OtherFocusReason);
  });
}

double TessikDialog::cardScale() const { return Motion::reducesMotion() ? 1.0 : scale_.toDouble(); }

// The dialog itself takes the focus, so Escape works before any control in the card is chosen.
// placeCard comes before the grab so that the picture has the final size. arrived_ keeps a later
// show from starting the growth again.
void TessikDialog::showEvent(QShowEvent*) {
  raise();
  setFocus(Qt::OtherFocusReason);
  placeCard();
  if (arrived_) return;
  arrived_ = true;
  if (!Motion::reducesMotion()) {
    // While it grows, the card is drawn from a picture of itself; the widget waits
    // out of sight so that it keeps its focus and state.
    snapshot_ = card_->grab();
    card_->move(-card_->width() - 10000, 0);
  }
  scale_.setTarget(1.0, Motion::screen());
}

void TessikDialog::resizeEvent(QResizeEvent*) { placeCard(); }

// The height follows from the content at the fixed width, using height-for-width where the layout
// supports it. A 400 by 300 card in a 1000 by 700 dialog gets cardRect_ at (300, 200). The shadow
// is rebuilt only when the card's size changes, which spares the blur on plain moves.
void TessikDialog::placeCard() {
  const int w = card_->width();
  QLayout* layout = card_->layout();
  const int h = layout->hasHeightForWidth() ? layout->totalHeightForWidth(w) : layout->totalSizeHint().height();
  card_->setFixedHeight(std::max(h, 1));
  cardRect_ = QRect((width() - w) / 2, (height() - card_->height()) / 2, w, card_->height());
  if (snapshot_.isNull()) card_->move(cardRect_.topLeft());
  if (shadow_.isNull() || shadow_.size() != card_->size() + QSize(2 * shadowMargin, 2 * shadowMargin))
    shadow_ = shadow(card_->size());
}

// The image is larger than the card by shadowMargin on each side: 480 by 380 for a 400 by 300
// card. The blur radius comes to 12 (40 / 2 / 1.732 = 11.55, rounded), so three passes reach at
// most 36 pixels out and stay inside the margin of 40. The downward offset is added when painting.
QImage TessikDialog::shadow(QSize card) {
  QImage image(card + QSize(2 * shadowMargin, 2 * shadowMargin), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before boxBlur works on the pixels directly.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Theme::continuous(QRectF(QPointF(shadowMargin, shadowMargin), QSizeF(card)), 16), QColor(0, 0, 0, 115));
  }
  // A blur radius works like twice a Gaussian's deviation; three box passes of r give sqrt(r^2 + r) each.
  boxBlur(image, static_cast<int>(std::round(shadowBlur / 2 / std::sqrt(3.0))));
  return image;
}

void TessikDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgbF(Theme::shell.redF(), Theme::shell.greenF(), Theme::shell.blueF(), 0.6f));
  const double s = cardScale();
  const QRectF box = cardRect_;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Moving the centre to the origin and back makes the scale act about the card's centre: at 0.96
  // a 400 wide card is drawn 384 wide, 8 in from each side. The backdrop is filled before this and
  // is not scaled.
  painter.translate(box.center());
  painter.scale(s, s);
  painter.translate(-box.center());
  painter.drawImage(box.topLeft() + QPointF(-shadowMargin, -shadowMargin + shadowDrop), shadow_);
  if (!snapshot_.isNull()) painter.drawPixmap(box.topLeft(), snapshot_);
  painter.restore();
}

void TessikDialog::mousePressEvent(QMouseEvent* event) {
  pressedOnBackdrop_ = event->button() == Qt::LeftButton && !cardRect_.contains(event->position().toPoint());
  event->accept();
}

// Both press and release must fall outside the card, so a drag that starts in the card, or ends
// there, does not cancel. cancel() comes last, so no member is used here after the owner's
// callback.
void TessikDialog::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap = pressedOnBackdrop_ && event->button() == Qt::LeftButton &&
                   !cardRect_.contains(event->position().toPoint());
  pressedOnBackdrop_ = false;
  event->accept();
  if (tap) cancel();
}

void TessikDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    cancel();
    return;
  }
  // Keys stop here: the page under the dialog never sees them.
  event->accept();
}

// Qt hands Tab from a focused child up through its parents to this override. The index wraps
// round: with three controls, going back from the first gives (0 + 2) % 3 = 2, the last. When the
// focus is on none of them, it enters at the first or, going back, the last. Returning true with
// an empty chain keeps the focus from leaving the dialog.
bool TessikDialog::focusNextPrevChild(bool next) {
  QList<QWidget*> chain;
  for (QWidget* w : card_->findChildren<QWidget*>())
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(card_)) chain << w;
  if (chain.isEmpty()) return true;
  const qsizetype at = chain.indexOf(focusWidget());
  const qsizetype n = chain.size();
  const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
  chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void TessikDialog::cancel() {
  if (onCancel_) onCancel_();
}

// The host's resize is watched because a child widget does not follow its parent's size by itself.
// A LayoutRequest on the card means that its content may need another height. Neither event is
// consumed.
bool TessikDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    placeCard();
  } else if (watched == card_ && event->type() == QEvent::LayoutRequest) {
    placeCard();
  }
  return QWidget::eventFilter(watched, event);
}
