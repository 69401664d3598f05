#include "Features/RootView.h"

#include "Components/Hairline.h"
#include "Components/Stage.h"
#include "Components/TessikButton.h"
#include "Components/Transition.h"
#include "Core/AppNotifications.h"
#include "Core/AppSettings.h"
#include "Core/Theme.h"
#include "Core/WhisperModels.h"
#include "Features/Activity/Activity.h"
#include "Features/AppHeader.h"
#include "Features/Captions/Engine/CaptionPresets.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/Captions/Views/CaptionsView/CaptionsView.h"
#include "Features/DropCatcher.h"
#include "Features/DropScreen.h"
#include "Features/Files/MediaKind.h"
#include "Features/Files/Views/FileBar.h"
#include "Features/Files/Views/FileChooser.h"
#include "Features/Files/Views/FileManager.h"
#include "Features/Activity/Views/ActivityButton.h"
#include "Features/Captions/Views/ExportDialog/CaptionExportDialog.h"
#include "Features/Captions/Views/ModelViews/ModelList.h"
#include "Features/History/HistoryStore.h"
#include "Features/History/Views/HistoryView.h"
#include "Features/Onboarding/OnboardingView.h"
#include "Features/Settings/AboutDialog.h"
#include "Features/Settings/SettingsView.h"
#include "Components/ConfirmDialog.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The page area: Theme::panel with a hairline over its top edge that takes no clicks.
class PageArea : public QStackedWidget {
public:
  PageArea() {
    setAttribute(Qt::WA_OpaquePaintEvent);
    line_ = new Hairline(this);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::panel);
  }
  void resizeEvent(QResizeEvent* event) override {
    QStackedWidget::resizeEvent(event);
    line_->setGeometry(0, 0, width(), 1);
    line_->raise();
  }
  void childEvent(QChildEvent* event) override {
    QStackedWidget::childEvent(event);
    if (line_) line_->raise();
  }

private:
  Hairline* line_ = nullptr;
};

// Blurs (and brightens) a widget with Motion.screen, and clears it again with
// Motion.exit; once clear, the widget draws without the effect.
void blur(QWidget* widget, bool on, double brightness = 0) {
  auto* effect = qobject_cast<BackdropEffect*>(widget->graphicsEffect());
  if (!effect) {
    if (!on) return;
    effect = new BackdropEffect(brightness);
    widget->setGraphicsEffect(effect);
    // Only a blur on its way out that has reached 0 is gone: one coming in
    // starts at 0 too.
    auto cleared = [effect] { return effect->amount() <= 0 && effect->value().target().toDouble() <= 0; };
    QObject::connect(&effect->value(), &AnimatedValue::changed, widget, [widget, effect, cleared] {
      // Settled, the widget is drawn once more whole: a frame drawn while a
      // child faded through an effect of its own may not have reached the screen.
      if (!effect->value().animating() && effect->amount() > 0)
        QTimer::singleShot(0, widget, [widget] { widget->update(); });
      if (!cleared()) return;
      QTimer::singleShot(0, widget, [widget, effect, cleared] {
        if (widget->graphicsEffect() == effect && cleared()) widget->setGraphicsEffect(nullptr);
      });
    });
  }
  effect->setShown(on);
}

// Set on a widget whose content screen readers are not to find: it reports
// itself invisible and without children while the property is true.
const char* const concealedKey = "tessikConcealed";

class ConcealableAccessible : public QAccessibleWidget {
public:
  explicit ConcealableAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (concealed()) state.invisible = true;
    return state;
  }
  int childCount() const override { return concealed() ? 0 : QAccessibleWidget::childCount(); }
  QAccessibleInterface* child(int index) const override {
    return concealed() ? nullptr : QAccessibleWidget::child(index);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return concealed() ? -1 : QAccessibleWidget::indexOfChild(child);
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    return concealed() ? nullptr : QAccessibleWidget::childAt(x, y);
  }

private:
  bool concealed() const { return widget()->property(concealedKey).toBool(); }
};

QAccessibleInterface* concealableFactory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType() || !object->property(concealedKey).isValid()) return nullptr;
  return new ConcealableAccessible(static_cast<QWidget*>(object));
}

void conceal(QWidget* widget, bool on) {
  if (widget->property(concealedKey).toBool() == on) return;
  widget->setProperty(concealedKey, on);
  QAccessible::State changed;
  changed.invisible = true;
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
}

// The page column while a dialog is over it: no input, no screen reader, blurred.
void coverColumn(QWidget* column, bool covered) {
  column->setEnabled(!covered);
  conceal(column, covered);
  // A fade still running inside would be an effect within the blur's, which
  // Qt does not draw on every platform: under the blur it ends at once.
  if (covered)
    for (QWidget* inside : column->findChildren<QWidget*>())
      if (inside->graphicsEffect()) inside->setGraphicsEffect(nullptr);
  blur(column, covered);
}
}

RootView::RootView(Services services, QWidget* parent) : QWidget(parent) {
  // The stores, in this order; the history follows the captions' finished jobs.
  settings_ = std::make_unique<AppSettings>(defaults_);
  models_ = std::make_unique<WhisperModels>(WhisperModels::defaultDirectory(), &defaults_);
  presets_ = std::make_unique<CaptionPresets>(CaptionPresets::defaultFile());
  captions_ = std::make_unique<CaptionStore>(*settings_, *models_, *presets_, defaults_, std::move(services.transcriber),
                                             std::move(services.exporter));
  activity_ = std::make_unique<Activity>(*captions_);
  history_ = std::make_unique<HistoryStore>(HistoryStore::defaultFile());
  history_->follow(*captions_);
  installFolderPanels(*settings_, this);

  content_ = new QWidget(this);
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(concealableFactory);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  column_ = new QWidget(content_);
  column_->setProperty(concealedKey, false);
  auto* stack = new QVBoxLayout(column_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  header_ = new AppHeader(
      *captions_, *settings_, [this](Tab tab) { setTab(tab); },
      [this](std::shared_ptr<CaptionProject> project) {
        if (exportDialog) showDialog(exportDialog(*this, std::move(project)));
      },
      [this] { chooseFiles(); });
  stack->addWidget(header_);
  stack_ = new PageArea;
  stack->addWidget(stack_, 1);
  // Each page is built when first shown or asked for; until then an empty
  // stand-in keeps its slot. A screen may install its own page before.
  for (Tab tab : {Tab::captions, Tab::history, Tab::settings}) {
    pages_[static_cast<int>(tab)] = new QWidget;
    stack_->addWidget(pages_[static_cast<int>(tab)]);
  }
  stack_->setCurrentIndex(0);
  unbuilt_[static_cast<int>(Tab::captions)] = [this] { return captionsScaffold(); };
  unbuilt_[static_cast<int>(Tab::history)] = [this] {
    return new HistoryView(*history_, *settings_, [this] { askToClearHistory(); });
  };
  unbuilt_[static_cast<int>(Tab::settings)] = [this] {
    return new SettingsView(*settings_, new ModelList(*models_, ModelListLayout::settings), [this] { showAbout(); });
  };

  header_->setActivityButton(new ActivityButton(*activity_, *captions_, [this](Tab tab) { setTab(tab); }));
  exportDialog = [](RootView& root, std::shared_ptr<CaptionProject> project) -> QWidget* {
    return CaptionExportDialog::present(&root, root.captionStore(), std::move(project), [&root] { root.closeDialog(); });
  };

  catcher_ = new DropCatcher(this, [this] { return tab_; });
  catcher_->onChange = [this](const std::optional<DropOffer>& offer) { setOffer(offer); };
  catcher_->onMove = [this](QPoint at) {
    if (dropScreen_) dropScreen_->setPointer(at);
  };
  catcher_->onDrop = [this](const DropOffer& offer) { drop(offer); };

  AppNotifications& notes = AppNotifications::shared();
  connect(&notes, &AppNotifications::tessikSelectTab, this, [this](const QString& name) {
    if (const auto tab = tabFrom(name)) setTab(*tab);
  });
  connect(&notes, &AppNotifications::tessikOpenSaveFolder, this, [this] { settings_->openSaveDirectory(); });
  connect(&notes, &AppNotifications::tessikChooseSaveFolder, this, [this] { settings_->chooseSaveDirectory(); });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) captions_->flushAll();
  });
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
    captions_->flushAll();
    history_->flush();
  });
  connect(captions_.get(), &CaptionStore::selectedIDChanged, this, &RootView::handOverUndo);
  connect(captions_.get(), &CaptionStore::projectsChanged, this, &RootView::handOverUndo);
}

RootView::~RootView() {
  if (undoOwner_) {
    undoOwner_->removeUndoActions();
    undoOwner_->setUndoStack(nullptr);
  }
  delete content_;
  captions_->onFinish = [](const CaptionExportJob&) {};
}

QWidget* RootView::captionsScaffold() {
  return new Stage(Tab::captions, new FileBar(true, QStringLiteral("Drop videos anywhere on this page"),
                                              QStringLiteral("Choose videos"), [this] { chooseFiles(); }));
}

void RootView::setTab(Tab tab) {
  if (tab_ == tab) return;
  tab_ = tab;
  stack_->setCurrentWidget(page(tab));
  header_->setTab(tab);
  emit tabChanged(tab);
}

QWidget* RootView::page(Tab tab) const {
  const int i = static_cast<int>(tab);
  if (unbuilt_[i]) {
    auto* self = const_cast<RootView*>(this);
    self->setPage(tab, std::exchange(self->unbuilt_[i], nullptr)());
  }
  return pages_[i];
}

void RootView::setPage(Tab tab, QWidget* widget) {
  unbuilt_[static_cast<int>(tab)] = nullptr;
  QWidget*& slot = pages_[static_cast<int>(tab)];
  if (slot == widget || !widget) return;
  const int index = stack_->indexOf(slot);
  stack_->insertWidget(index, widget);
  stack_->removeWidget(slot);
  slot->deleteLater();
  slot = widget;
  stack_->setCurrentWidget(page(tab_));
}

void RootView::showDialog(QWidget* dialog) {
  if (dialog_ && dialog_ != dialog) dialog_->deleteLater();
  dialog_ = dialog;
  const bool shown = dialog != nullptr;
  coverColumn(column_, shown);
  if (!dialog) return;
  dialog->setParent(content_);
  dialog->setGeometry(content_->rect());
  dialog->show();
  dialog->raise();
  Transition::appear(dialog, Motion::screen());
  connect(dialog, &QObject::destroyed, column_, [this](QObject* gone) {
    // A widget announces its end before its guards clear.
    if (dialog_ && dialog_ != gone) return;
    coverColumn(column_, false);
  });
}

void RootView::closeDialog() {
  if (dialog_) {
    Transition::leave(dialog_, Motion::exit());
    dialog_->hide();
    dialog_->deleteLater();
  }
  dialog_ = nullptr;
  coverColumn(column_, false);
}

void RootView::showAbout() { showDialog(new AboutDialog(this, [this] { closeDialog(); })); }

void RootView::askToClearHistory() {
  showDialog(new ConfirmDialog(
      this, QStringLiteral("Clear all history?"), QStringLiteral("Your saved files won't be deleted."),
      QStringLiteral("Clear"), false, std::nullopt,
      [this] {
        history_->clear();
        closeDialog();
      },
      [this] { closeDialog(); }));
}

void RootView::showOnboarding() {
  if (!OnboardingView::shouldShow(defaults_)) return;
  showDialog(OnboardingView::present(this, *settings_, defaults_, [this] { closeDialog(); }));
}

std::optional<std::pair<QString, QString>> RootView::refusal(const QStringList& refused) {
  if (refused.isEmpty()) return std::nullopt;
  const QString title = refused.size() == 1 ? QStringLiteral("Tessik can't open this file")
                                            : QStringLiteral("Tessik can't open these files");
  const bool allMedia = std::all_of(refused.begin(), refused.end(), [](const QString& file) {
    const auto kind = mediaKindFromExtension(QFileInfo(file).suffix());
    return kind == MediaKind::video || kind == MediaKind::audio;
  });
  if (!allMedia) return std::pair{title, QStringLiteral("Only video and audio work here.")};
  const QString which = refused.size() == 1 ? QStringLiteral("“%1”").arg(QFileInfo(refused.first()).fileName())
                                            : QStringLiteral("%1 files").arg(refused.size());
  return std::pair{title, which + QStringLiteral(" can't be found or read.")};
}

void RootView::openFiles(const QStringList& files) {
  QStringList taken, refused;
  for (const QString& file : files) {
    const QFileInfo info(file);
    const auto kind = mediaKindFromExtension(info.suffix());
    const bool media = kind == MediaKind::video || kind == MediaKind::audio;
    (media && info.isFile() && info.isReadable() ? taken : refused) << file;
  }
  if (!taken.isEmpty()) {
    setTab(Tab::captions);
    captions_->addFiles(taken);
  }
  const auto told = refusal(refused);
  if (!told) return;
  auto* notice = new ConfirmDialog(this, told->first, told->second, QStringLiteral("OK"), false, std::nullopt,
                                   [this] { closeDialog(); }, [this] { closeDialog(); });
  notice->actionButton()->setVariant(TessikButton::Variant::primary);
  notice->cancelButton()->hide();
  showDialog(notice);
}

void RootView::chooseFiles() { CaptionsView::choose(*captions_, window()); }

void RootView::drop(const DropOffer& offer) {
  if (offer.target.kind != DropOffer::Target::Kind::tool) return;
  setTab(offer.target.page);
  if (offer.target.page != Tab::captions) return;
  QStringList files;
  for (const QUrl& url : offer.urls) files << url.toLocalFile();
  captions_->addFiles(files);
}

void RootView::setOffer(const std::optional<DropOffer>& offer) {
  offer_ = offer;
  if (dropScreen_) Transition::leave(dropScreen_, Motion::exit());
  delete dropScreen_;
  blur(content_, offer.has_value(), 0.05);
  if (!offer) return;
  dropScreen_ = new DropScreen(*offer, this);
  dropScreen_->setGeometry(rect());
  dropScreen_->show();
  dropScreen_->raise();
  Transition::appear(dropScreen_, Motion::screen());
}

void RootView::handOverUndo() {
  CaptionProject* next = captions_->selected().get();
  if (undoOwner_ == next) return;
  if (undoOwner_) {
    undoOwner_->removeUndoActions();
    undoOwner_->setUndoStack(nullptr);
  }
  undoOwner_ = next;
  if (next) next->setUndoStack(&undo_);
}

void RootView::showEvent(QShowEvent*) { page(tab_); }

void RootView::resizeEvent(QResizeEvent*) {
  content_->setGeometry(rect());
  column_->setGeometry(content_->rect());
  if (dialog_) dialog_->setGeometry(content_->rect());
  if (dropScreen_) dropScreen_->setGeometry(rect());
}

void RootView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Theme::shell); }
