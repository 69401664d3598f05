#pragma once

#include "Core/Tab.h"
#include "Features/DropOffer.h"
#include "Features/DropScreen.h"
#include "Features/Captions/Store/CaptionStore.h"

#include <QPointer>
#include <QSettings>
#include <QUndoStack>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Activity;
class AppHeader;
class AppSettings;
class CaptionPresets;
class CaptionProject;
class CaptionStore;
class DropCatcher;
class DropScreen;
class HistoryStore;
class QStackedWidget;
class WhisperModels;

// The window's content and the application's composition root: it creates
// every store once, in order (settings, speech models, presets, captions,
// activity, history following the captions' finished jobs), lays out the
// header above the current page, shows one dialog at a time over both, and
// takes file drops anywhere on the window. It alone handles the menus'
// notifications and hands the window's undo stack to the selected document.
class RootView : public QWidget {
  Q_OBJECT

public:
  // What the caption store runs on; empty members give the standard ones.
  struct Services {
    CaptionStore::Transcriber transcriber;
    CaptionStore::Exporter exporter;
  };

  explicit RootView(Services services = {}, QWidget* parent = nullptr);
  ~RootView() override;

  Tab tab() const { return tab_; }
  void setTab(Tab tab);

  AppSettings& settings() const { return *settings_; }
  WhisperModels& models() const { return *models_; }
  CaptionPresets& presets() const { return *presets_; }
  CaptionStore& captionStore() const { return *captions_; }
  Activity& activity() const { return *activity_; }
  HistoryStore& history() const { return *history_; }
  QUndoStack& undoStack() { return undo_; }
  AppHeader* header() const { return header_; }

  // The page slots. A screen installs its page here, replacing what was there
  // (at first the page's own, built when first shown); the root view owns it
  // from then on.
  void setPage(Tab tab, QWidget* page);
  // A page the first frame does not show is built when first asked for.
  QWidget* page(Tab tab) const;

  // The one dialog over the window: the header and the page beneath are
  // disabled and blurred until it is destroyed. Another dialog replaces it.
  void showDialog(QWidget* dialog);
  QWidget* dialog() const { return dialog_; }
  bool showsDialog() const { return dialog_ != nullptr; }

  // Opens the export dialog for a document (installed by the export screen);
  // without one the Export button opens nothing.
  std::function<QWidget*(RootView& root, std::shared_ptr<CaptionProject> project)> exportDialog;

  // Removes the dialog now shown.
  void closeDialog();
  // The about card, the clear-history question and the introduction card
  // (which shows only until it was once closed).
  void showAbout();
  void askToClearHistory();
  void showOnboarding();
  // Files handed to the program (its command line, a second start): the
  // captions page opens those it takes; the rest are refused in a notice, as
  // the drop overlay refuses a drop: missing, unreadable or not video or audio.
  void openFiles(const QStringList& files);
  // The notice's title and text for the files refused; none when none was.
  static std::optional<std::pair<QString, QString>> refusal(const QStringList& refused);

  // The captions page's choose action: the open panel for video and audio files.
  void chooseFiles();
  // Drop handling: a taken offer switches to its page and, for captions, adds the files.
  void drop(const DropOffer& offer);

  const std::optional<DropOffer>& offer() const { return offer_; }
  DropScreen* dropScreen() const { return dropScreen_; }
  DropCatcher* dropCatcher() const { return catcher_; }

signals:
  void tabChanged(Tab tab);

protected:
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

private:
  void setOffer(const std::optional<DropOffer>& offer);
  void handOverUndo();
  // The captions page of a window no screen installed one in.
  QWidget* captionsScaffold();

  QSettings defaults_;
  std::unique_ptr<AppSettings> settings_;
  std::unique_ptr<WhisperModels> models_;
  std::unique_ptr<CaptionPresets> presets_;
  std::unique_ptr<CaptionStore> captions_;
  std::unique_ptr<Activity> activity_;
  std::unique_ptr<HistoryStore> history_;
  QUndoStack undo_;
  QPointer<CaptionProject> undoOwner_;

  Tab tab_ = Tab::captions;
  QWidget* content_;
  QWidget* column_;
  AppHeader* header_;
  QStackedWidget* stack_;
  QWidget* pages_[3] = {};
  std::function<QWidget*()> unbuilt_[3];
  QPointer<QWidget> dialog_;
  std::optional<DropOffer> offer_;
  QPointer<DropScreen> dropScreen_;
  DropCatcher* catcher_;
};
