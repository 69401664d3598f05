/*
 * Lays out the bar at the top of the window and keeps it in step with the current tab and the
 * selected project. Signals from the store and from that project are merged by scheduleRefresh()
 * into one queued refresh(), while setTab() refreshes directly. Presses go out through the
 * callbacks: a press on a tab only asks, and the bar changes when setTab() is called.
 */
#include "Features/AppHeader.h"

#include "Components/BirdMark.h"
#include "Components/Icon.h"
#include "Components/LayoutSlide.h"
#include "Components/SegmentedSwitch.h"
#include "Components/TessikButton.h"
#include "Components/TessikIconButton.h"
#include "Components/TessikPressButton.h"
#include "Components/Transition.h"
#include "Core/AppSettings.h"
#include "Core/Theme.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/Captions/Views/CaptionsView/ProjectStrip.h"
#include "Features/SaveFolderMenu.h"
#include "WindowChrome.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

#include <cmath>

namespace {

class Divider : public QWidget {
public:
  Divider() { setFixedSize(17, 18); }

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(8, 0, 1, 18), Theme::hairline); }
};

}

AppHeader::AppHeader(CaptionStore& captions, AppSettings& settings, std::function<void(Tab)> onTab,
                     std::function<void(std::shared_ptr<CaptionProject>)> onExport, std::function<void()> onChoose,
                     QWidget* parent)
    : QWidget(parent), captions_(captions), settings_(settings), onTab_(std::move(onTab)), onExport_(std::move(onExport)) {
  setFixedHeight(barHeight);
  // Promises Qt that paintEvent() covers the whole widget, so its fill must keep doing so.
  setAttribute(Qt::WA_OpaquePaintEvent);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(leading, 0, 12, 0);
  row_->setSpacing(4);

  brand_ = new TessikPressButton;
  brand_->setFixedSize(32, 32);
  brand_->setToolTip(QStringLiteral("Tessik"));
  brand_->setAccessibleName(QStringLiteral("Tessik"));
  brand_->setContentPainter([](QPainter& painter, const QRectF& rect) { BirdMark::draw(painter, rect, 24); });
  connect(brand_, &QAbstractButton::clicked, this, [this] { onTab_(Tab::captions); });
  row_->addWidget(brand_);

  divider_ = new Divider;
  row_->addWidget(divider_);
  row_->setSpacing(4);
  strip_ = new ProjectStrip(captions_, std::move(onChoose));
  row_->addWidget(strip_);
  // Pushes the parts added after it to the trailing edge.
  row_->addStretch(1);

  warning_ = new Icon(IconName::alertTriangle, 16, Theme::danger);
  warning_->setFixedSize(32, 32);
  warning_->setToolTip(QStringLiteral("Tessik is missing a file it needs. Reinstall the app."));
  warning_->setAccessibleName(warning_->toolTip());
  // Read once, while the bar is built.
  warning_->setVisible(!AppSettings::ffmpegAvailable());
  row_->addWidget(warning_);

  saveFolder_ = new SaveFolderMenu(settings_);
  row_->addWidget(saveFolder_);

  settingsButton_ = new TessikIconButtonShell(
      32, QColor(0, 0, 0, 0), QStringLiteral("Settings"),
      [this](QPainter& painter, const QRectF& rect) {
        // The colour is chosen when the icon is painted, so refresh() has to ask for a repaint
        // after a change of tab.
        Icon::draw(painter, rect, IconName::settings, 18, tab_ == Tab::settings ? Theme::ink : Theme::iconMuted);
      });
  settingsButton_->setFixedSize(32, 32);
  settingsButton_->setAccessibleName(QStringLiteral("Settings"));
  connect(settingsButton_, &QAbstractButton::clicked, this, [this] { onTab_(Tab::settings); });
  row_->addWidget(settingsButton_);

  exportGap_ = new QWidget;
  exportGap_->setFixedWidth(6 - 4);
  row_->addWidget(exportGap_);
  export_ = new TessikButton(QStringLiteral("Export"), TessikButton::Variant::primary, TessikButton::Size::sm);
  connect(export_, &QAbstractButton::clicked, this, [this] {
    // The button's enabled state is renewed by a queued refresh and can lag behind the project, so
    // the conditions are tested again at the press.
    if (auto project = exportable(); project && exportEnabled(project.get())) onExport_(project);
  });
  row_->addWidget(export_);

  // The switch isn't part of the row: resizeEvent() centres it in the bar, whatever widths the
  // parts on either side have.
  pages_ = new SegmentedSwitch({{QVariant::fromValue(toString(Tab::captions)), QStringLiteral("Captions")},
                                {QVariant::fromValue(toString(Tab::history)), QStringLiteral("History")}},
                               toString(tab_), [this](const QVariant& value) {
                                 if (const auto tab = tabFrom(value.toString())) onTab_(*tab);
                               },
                               this);

  exportShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
  exportShortcut_->setContext(Qt::WindowShortcut);
  connect(exportShortcut_, &QShortcut::activated, export_, [this] {
    // Goes through the button's own click, so the shortcut obeys the same conditions as a press.
    if (export_->isVisible() && export_->isEnabled()) export_->click();
  });

  // The row's parts move with the changes of the strip and the Export button.
  slide_ = new LayoutSlide(
      this,
      [this] {
        QList<LayoutSlide::Item> items;
        // The stretch is an item without a widget and is passed over.
        for (int i = 0; i < row_->count(); ++i)
          if (QWidget* widget = row_->itemAt(i)->widget()) items.append({LayoutSlide::keyOf(widget), widget});
        return items;
      },
      Motion::enter());

  connect(&captions_, &CaptionStore::projectsChanged, this, &AppHeader::scheduleRefresh);
  connect(&captions_, &CaptionStore::selectedIDChanged, this, &AppHeader::scheduleRefresh);
  // Needs slide_, pages_ and the other parts made above, so it comes last.
  refresh();
}

void AppHeader::setTab(Tab tab) {
  if (tab_ == tab) return;
  tab_ = tab;
  refresh();
}

bool AppHeader::showsProjects() const { return tab_ == Tab::captions && !captions_.projects().isEmpty(); }

// Null outside the captions tab or without a selection; refresh() then hides the Export button.
std::shared_ptr<CaptionProject> AppHeader::exportable() const {
  if (tab_ != Tab::captions || !captions_.selectedID()) return nullptr;
  return captions_.project(*captions_.selectedID());
}

bool AppHeader::exportEnabled(const CaptionProject* project) {
  return project && project->phase().kind == CaptionPhase::Kind::ready && project->media().has_value();
}

// Replaces the button held so far, which is deleted, and places the new one just before the save
// folder menu. Null only removes the old one.
void AppHeader::setActivityButton(QWidget* button) {
  delete activity_;
  activity_ = button;
  if (!button) return;
  row_->insertWidget(row_->indexOf(saveFolder_), button);
  button->installEventFilter(this);
}

// The activity button comes and goes by itself; its neighbours follow.
bool AppHeader::eventFilter(QObject* watched, QEvent* event) {
  // These two events come from showing or hiding the button itself, not from the window being
  // minimised or restored.
  if (watched == activity_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
    slide_->capture(event->type() == QEvent::ShowToParent ? activity_.data() : nullptr);
    slide_->play();
  }
  return QWidget::eventFilter(watched, event);
}

void AppHeader::scheduleRefresh() {
  if (refreshQueued_) return;
  refreshQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the refresh, so a change signalled while it runs queues another one
        // instead of being lost.
        refreshQueued_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

// Moves the connections to the project that can be exported now. If it is still the same one,
// nothing is touched; connecting again would double its signals.
void AppHeader::watchSelected() {
  auto project = exportable();
  if (watched_ == project.get()) return;
  if (watched_) disconnect(watched_, nullptr, this, nullptr);
  watched_ = project.get();
  if (watched_) {
    connect(watched_, &CaptionProject::phaseChanged, this, &AppHeader::scheduleRefresh);
    connect(watched_, &CaptionProject::mediaChanged, this, &AppHeader::scheduleRefresh);
  }
}

void AppHeader::refresh() {
  // Old positions have to be taken before anything is shown, hidden or resized; play() at the end
  // moves the parts from there.
  slide_->capture();
  watchSelected();
  const bool projects = showsProjects();
  for (QWidget* part : {divider_, static_cast<QWidget*>(strip_)})
    Transition::setShown(part, projects, Motion::enter(), Motion::exit());
  const auto project = exportable();
  // A selected project is enough to show the button. Until the project is ready and has its media,
  // the button is there but disabled.
  Transition::setShown(export_, project != nullptr, Motion::enter(), Motion::exit());
  exportGap_->setVisible(project != nullptr);
  export_->setEnabled(exportEnabled(project.get()));
  pages_->setValue(toString(tab_));
  settingsButton_->setFills(tab_ == Tab::settings ? Theme::fillHover : QColor(0, 0, 0, 0), Theme::fillHover);
  settingsButton_->setAccessibleDescription(tab_ == Tab::settings ? QStringLiteral("selected") : QString());
  settingsButton_->update();
  // The window's size hasn't changed, so no resize event would come to place the switch and give
  // the strip its width. The handler doesn't use its event, so null will do.
  resizeEvent(nullptr);
  slide_->play();
}

void AppHeader::resizeEvent(QResizeEvent*) {
  const QSize size = pages_->sizeHint();
  // In a bar 1000 wide, a switch 200 wide starts at 400.
  pages_->setGeometry((width() - size.width()) / 2, (barHeight - size.height()) / 2, size.width(), size.height());
  // The switch lies over the row's area, so it is kept above the row's parts.
  pages_->raise();
  strip_->setAvailableWidth(stripWidth(width(), size.width()));
}

void AppHeader::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Theme::shell); }

// Presses that no part of the bar takes end up here, so its empty area moves the window like a
// title bar.
void AppHeader::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) WindowChrome::startMove(window());
}

void AppHeader::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) WindowChrome::toggleMaximized(window());
}
