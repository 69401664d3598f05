/*
 * Walks a new user through three steps on one fixed-width card, and tells from a stored setting
 * whether to offer it at all. The current step is the single piece of state behind the card:
 * moving back or forward goes through show(), which swaps the picture and text, fades them and
 * moves the dots. Moving forward from the last step calls the done callback instead. When the card
 * is put in a dialog, that callback and the dialog's own closing share one function, which records
 * that the steps were shown before it tells the owner.
 */
#include "Features/Onboarding/OnboardingView.h"

#include "Components/KitKeys.h"
#include "Components/PetSceneView.h"
#include "Components/SectionPanel.h"
#include "Components/TessikButton.h"
#include "Components/TessikPanel.h"
#include "Components/TextView.h"
#include "Components/Transition.h"
#include "Core/AppSettings.h"
#include "Core/Theme.h"
#include "Features/Settings/SettingsRow.h"

#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The bound 2 goes with the three steps handled below; the check comes before the cast, so 3 or -1
// gives nullopt and not a step without a title.
std::optional<OnboardingStep> onboardingStepFrom(int raw) {
  if (raw < 0 || raw > 2) return std::nullopt;
  return static_cast<OnboardingStep>(raw);
}

QString title(OnboardingStep step) {
  switch (step) {
    case OnboardingStep::welcome: return QStringLiteral("Welcome to Tessik");
    case OnboardingStep::captions: return QStringLiteral("Captions without the cloud");
    case OnboardingStep::nest: return QStringLiteral("Choose your nest");
  }
  // Reached only with a value outside the enumerators, which gives an empty title.
  return {};
}

namespace {

PetScene::Name sceneOf(OnboardingStep step) {
  switch (step) {
    case OnboardingStep::welcome: return PetScene::Name::welcome;
    case OnboardingStep::captions: return PetScene::Name::captions;
    case OnboardingStep::nest: return PetScene::Name::nest;
  }
  return PetScene::Name::welcome;
}

TextView* paragraph(const QString& text) {
  auto* view = new TextView(text, TypeStyle::body, Theme::textSecondary, {.alignment = Qt::AlignHCenter, .lineSpacing = 3});
  view->setWraps(true);
  return view;
}

constexpr int cardWidth = 440;
// Fixed height of the text area, so the card and its footer keep their place when a step's text is
// longer or shorter.
constexpr int textBlock = 172;

}

// A negative count becomes 0, which sizeHint() turns into zero width. The drawn position starts on
// the current dot, so nothing has to move at first.
StepDots::StepDots(int count, int current, QColor tint, QWidget* parent)
    : QWidget(parent), count_(std::max(0, count)), current_(current), tint_(tint), position_(double(current)) {
  setAccessibleName(label(current_, count_));
  connect(&position_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

// The spoken label changes at once, while position_ moves to the new index and repaints the dots
// through its changed signal.
void StepDots::setCurrent(int current) {
  current_ = current;
  setAccessibleName(label(current_, count_));
  position_.setTarget(double(current), Motion::swap(), !isVisible());
  update();
}

// Each dot's share of the tint falls off linearly with its distance from the position. At position
// 0.25, dot 0 gets 0.75, dot 1 gets 0.25 and dot 2 gets 0, so the colour passes from one dot to
// its neighbour.
double StepDots::tintAt(int index) const {
  return std::clamp(1 - std::abs(index - position_.toDouble()), 0.0, 1.0);
}

QString StepDots::label(int current, int count) { return QStringLiteral("Step %1 of %2").arg(current + 1).arg(count); }

// Dots 6 wide with gaps of 6: three dots take 18 + 12 = 30. The 12 step in paintEvent() is the
// same dot plus gap, so the two must change together.
QSize StepDots::sizeHint() const { return {count_ > 0 ? count_ * 6 + (count_ - 1) * 6 : 0, 6}; }

void StepDots::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const double x0 = (width() - sizeHint().width()) / 2.0;
  const double y = (height() - 6) / 2.0;
  for (int i = 0; i < count_; ++i) {
    const QRectF dot(x0 + i * 12, y, 6, 6);
    const double tint = tintAt(i);
    if (tint < 1) {
      painter.setBrush(Theme::fillHover);
      painter.drawEllipse(dot);
    }
    if (tint > 0) {
      painter.setOpacity(tint);
      painter.setBrush(tint_);
      painter.drawEllipse(dot);
      // Without the reset, the untinted base of the next dot would be drawn faded too.
      painter.setOpacity(1);
    }
  }
}

OnboardingView::OnboardingView(AppSettings& settings, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent), settings_(settings), onDone_(std::move(onDone)) {
  setFixedWidth(cardWidth);
  // Takes Return when clicked; Tab goes to its buttons only.
  setFocusPolicy(Qt::ClickFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 36, 0, 20);
  column->setSpacing(0);
  mascotSlot_ = new QWidget;
  auto* mascotLayout = new QHBoxLayout(mascotSlot_);
  mascotLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(mascotSlot_);

  block_ = new QWidget;
  block_->setFixedHeight(textBlock);
  auto* blockLayout = new QVBoxLayout(block_);
  blockLayout->setContentsMargins(28, 12, 28, 0);
  blockLayout->setSpacing(0);
  title_ = new TextView(QString(), TypeStyle::pageTitle, Theme::ink, {.alignment = Qt::AlignHCenter});
  title_->setWraps(true);
  title_->setAccessibleDescription(QStringLiteral("heading"));
  blockLayout->addWidget(title_);
  blockLayout->addSpacing(10);
  detailSlot_ = new QWidget;
  auto* detailLayout = new QVBoxLayout(detailSlot_);
  detailLayout->setContentsMargins(0, 0, 0, 0);
  blockLayout->addWidget(detailSlot_);
  blockLayout->addStretch(1);
  column->addWidget(block_);

  auto* footer = new QWidget;
  auto* footerLayout = new QHBoxLayout(footer);
  footerLayout->setContentsMargins(20, 0, 20, 0);
  back_ = new TessikButton(QStringLiteral("Back"), TessikButton::Variant::ghost, TessikButton::Size::md);
  continue_ = new TessikButton(QStringLiteral("Continue"), TessikButton::Variant::primary, TessikButton::Size::md);
  footerLayout->addWidget(back_);
  footerLayout->addStretch(1);
  footerLayout->addWidget(continue_);
  // Left out of the footer's layout and placed by show(), so the widths of the two buttons can't
  // push the dots off centre.
  dots_ = new StepDots(3, 0, Theme::brand, footer);
  column->addWidget(footer);
  connect(back_, &QAbstractButton::clicked, this, &OnboardingView::back);
  connect(continue_, &QAbstractButton::clicked, this, &OnboardingView::forward);
  // Comes last because show() uses the slots, title, button and dots created above.
  show(OnboardingStep::welcome);
}

void OnboardingView::back() {
  if (step_ != OnboardingStep::welcome) show(static_cast<OnboardingStep>(static_cast<int>(step_) - 1));
}

void OnboardingView::forward() {
  // The last step has no successor to cast to, so it ends here and touches no member after the
  // callback.
  if (step_ == OnboardingStep::nest) {
    if (onDone_) onDone_();
    return;
  }
  show(static_cast<OnboardingStep>(static_cast<int>(step_) + 1));
}

// Rebuilds what depends on the step. The fade-outs must start before the old mascot and detail are
// deleted, and the fade-ins after the new ones are in place.
void OnboardingView::show(OnboardingStep step) {
  step_ = step;
  // Each step brings its own mascot and text: the old ones fade out in place as the new ones fade in.
  Transition::leave(mascot_, Motion::exit());
  Transition::leave(block_, Motion::exit());
  delete mascot_;
  mascot_ = new PetSceneView(sceneOf(step), 1, PetSceneView::Energy::still);
  mascotSlot_->layout()->addWidget(mascot_);
  mascotSlot_->layout()->setAlignment(mascot_, Qt::AlignHCenter);
  // A child added to a parent already on screen isn't visible straight away; before the card is
  // first shown, the parent's own showing takes care of it.
  if (mascotSlot_->isVisible()) mascot_->show();
  title_->setText(title(step));
  title_->setAccessibleName(title(step));
  delete detail_;
  // The save row sits inside the detail just deleted, so the pointer is cleared and set again only
  // on the last step.
  saveTo_ = nullptr;
  if (step == OnboardingStep::welcome) {
    detail_ = paragraph(QStringLiteral("Animated captions for your videos, made on your device."));
  } else if (step == OnboardingStep::captions) {
    detail_ = paragraph(QStringLiteral(
        "Drop a video into Captions. Tessik writes the words, you fix and style them, then save the video with "
        "captions burned in."));
  } else {
    saveTo_ = saveFolderRow(settings_);
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 4, 0, 0);
    auto* panel = new SectionPanel;
    panel->addWidget(saveTo_);
    holderLayout->addWidget(panel);
    detail_ = holder;
  }
  detailSlot_->layout()->addWidget(detail_);
  if (detailSlot_->isVisible()) detail_->show();
  Transition::appear(mascot_, Motion::enter());
  Transition::appear(block_, Motion::enter());
  Transition::setShown(back_, step != OnboardingStep::welcome, Motion::enter(), Motion::exit());
  dots_->setCurrent(static_cast<int>(step));
  const QSize dots = dots_->sizeHint();
  // With three dots the hint is 30 by 6, which puts them at x = (440 - 30) / 2 = 205 and y = (36 -
  // 6) / 2 = 15.
  dots_->setGeometry((cardWidth - dots.width()) / 2, (36 - dots.height()) / 2, dots.width(), dots.height());
}

void OnboardingView::paintEvent(QPaintEvent*) {
  // The card's own rounded shape: a square fill would show past the dialog's corners.
  QPainter painter(this);
  TessikPanel::paintBackground(painter, rect());
}

void OnboardingView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Accepted before the click, since on the last step the click runs the done callback.
    event->accept();
    continue_->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

// A missing key reads as false, so the steps are offered until a close has stored true.
bool OnboardingView::shouldShow(const QSettings& defaults) {
  return !defaults.value(shownKey, false).toBool();
}

// The closing function holds defaults by reference, so the settings object must outlive the
// dialog. The key is written on closing, not on opening: if the program ends with the dialog still
// open, the steps are offered again.
TessikDialog* OnboardingView::present(QWidget* host, AppSettings& settings, QSettings& defaults,
                                      std::function<void()> onClose) {
  // The dialog owns the card; closing writes the key first, then lets the owner remove the dialog.
  auto finish = [&defaults, onClose] {
    defaults.setValue(shownKey, true);
    if (onClose) onClose();
  };
  auto* card = new OnboardingView(settings, finish);
  KitKeys::setHasDefaultAction(card);
  auto* dialog = new TessikDialog(host, cardWidth, finish, card);
  // The dialog takes the keys; Return presses Continue.
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* enter = new QShortcut(QKeySequence(key), dialog);
    enter->setContext(Qt::WidgetWithChildrenShortcut);
    // Passing card as the context drops the connection when the card is destroyed, so the captured
    // pointer isn't used after that.
    QObject::connect(enter, &QShortcut::activated, card, [card] { card->continueButton()->click(); });
  }
  return dialog;
}
