#pragma once

#include "Core/Tab.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AppSettings;
class CaptionProject;
class CaptionStore;
class Icon;
class LayoutSlide;
class ProjectStrip;
class QHBoxLayout;
class QShortcut;
class SaveFolderMenu;
class SegmentedSwitch;
class TessikButton;
class TessikIconButtonShell;
class TessikPressButton;

// The 52-point bar above every page: brand mark, the project strip on the
// captions page, the missing-helper warning, the activity button, the
// save-folder menu, the settings button and the Export button, with the
// Captions/History switch centred over the whole bar. The 84 points at its
// leading edge belong to the window's own buttons. It changes no data: the
// page goes through onTab, the document to export through onExport.
class AppHeader : public QWidget {
  Q_OBJECT

public:
  static constexpr int barHeight = 52;
  static constexpr int leading = 84;

  AppHeader(CaptionStore& captions, AppSettings& settings, std::function<void(Tab)> onTab,
            std::function<void(std::shared_ptr<CaptionProject>)> onExport, std::function<void()> onChoose,
            QWidget* parent = nullptr);

  // The page the header shows as current.
  void setTab(Tab tab);
  Tab tab() const { return tab_; }

  // The strip's width: the room between the brand mark and the centred switch.
  static double stripWidth(double headerWidth, double pagesWidth) {
    return (headerWidth - pagesWidth) * 0.5 - 84 - 32 - 17 - 16;
  }
  bool showsProjects() const;
  // The selected document on the captions page; none elsewhere.
  std::shared_ptr<CaptionProject> exportable() const;
  static bool exportEnabled(const CaptionProject* project);

  // The activity button goes before the save-folder menu.
  void setActivityButton(QWidget* button);

  SegmentedSwitch* pages() const { return pages_; }
  ProjectStrip* strip() const { return strip_; }
  TessikButton* exportButton() const { return export_; }
  TessikIconButtonShell* settingsButton() const { return settingsButton_; }
  SaveFolderMenu* saveFolderMenu() const { return saveFolder_; }
  QWidget* missingHelperWarning() const { return warning_; }
  TessikPressButton* brand() const { return brand_; }
  // Moves the row's buttons to their new places as parts come and go.
  LayoutSlide* slide() const { return slide_; }

protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void scheduleRefresh();
  void refresh();
  void watchSelected();

  CaptionStore& captions_;
  AppSettings& settings_;
  std::function<void(Tab)> onTab_;
  std::function<void(std::shared_ptr<CaptionProject>)> onExport_;
  Tab tab_ = Tab::captions;
  bool refreshQueued_ = false;
  QHBoxLayout* row_;
  TessikPressButton* brand_;
  QWidget* divider_;
  ProjectStrip* strip_;
  QWidget* warning_;
  QPointer<QWidget> activity_;
  SaveFolderMenu* saveFolder_;
  TessikIconButtonShell* settingsButton_;
  QWidget* exportGap_;
  TessikButton* export_;
  SegmentedSwitch* pages_;
  QShortcut* exportShortcut_;
  QPointer<CaptionProject> watched_;
  LayoutSlide* slide_;
};
