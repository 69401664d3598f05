#pragma once

#include "Core/Motion.h"
#include "Features/Captions/Fonts/FontLibrary.h"
#include "Features/Captions/Fonts/GoogleFamily.h"
#include "Features/Captions/Views/FontBrowser/FontLists.h"
#include "Features/Captions/Views/FontBrowser/FontRow.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CoalescedRefresh;
class QLineEdit;
class QListView;
class QStackedWidget;
class SegmentedSwitch;
class TextView;

// The panel of the font picker, 320 x 500: the Google Fonts catalog and the
// fonts on this computer, a search field, category chips, "Add font file" and
// a drop target for font files. A pick is reported through picked() with a
// PostScript name; only the latest pick applies, so an install that ends after
// another pick (or after the panel is gone) picks nothing.
class FontBrowser : public QWidget {
  Q_OBJECT

public:
  enum class Shown { loading, failed, empty, list };
  // Asks the user for font files; done gets the chosen paths (none when cancelled).
  using FileChooser = std::function<void(QWidget* parent, std::function<void(const QStringList&)> done)>;

  FontBrowser(FontLibrary& library, const QString& fontName, QWidget* parent = nullptr);
  ~FontBrowser() override;

  const QString& fontName() const { return fontName_; }
  void setFontName(const QString& fontName);
  // The family of fontName, or fontName itself when it names no installed face.
  QString currentFamily() const;

  FontLists::FontSource source() const { return source_; }
  void setSource(FontLists::FontSource source);
  QString query() const;
  void setQuery(const QString& query);
  const std::optional<QString>& category() const { return category_; }
  void setCategory(const std::optional<QString>& category);

  // Return in the search field: picks the first row the list shows.
  void pickFirst();
  // Installs the family when needed, then picks its face closest to the current font.
  void pick(const GoogleFamily& family);
  void pickInstalled(const QString& family);
  void chooseFiles();
  void setFileChooser(FileChooser chooser) { chooseFiles_ = std::move(chooser); }
  // Local font files are added one by one; false (refused) when none of the
  // addresses is a local file.
  bool drop(const QList<QUrl>& urls);

  // What the list area shows, and its rows as drawn (section titles included).
  Shown shown() const;
  QString emptyText() const;
  QStringList rowNames() const;
  std::optional<FontRow::State> rowState(const QString& name) const;
  QListView* list() const { return list_; }
  QLineEdit* searchField() const { return search_; }
  bool dropping() const { return dropping_; }

  QSize sizeHint() const override { return {320, 500}; }

signals:
  void picked(const QString& postscript);

protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  struct Entry;
  class Model;
  class Delegate;
  class Highlight;

  void refresh();
  void rebuild();
  void readFamilies();
  void pickAdded(const QString& postscript);
  void setDropping(bool on);
  FontRow::State stateOf(const Entry& entry, bool hovering);
  bool installed(const QString& family);
  std::optional<QFont> displayFont(const QString& family);
  std::optional<QRawFont> previewOf(const GoogleFamily& family);
  bool onScreen(const QString& family) const;
  void activate(int row);
  void showMenu(const QPoint& at);

  FontLibrary& library_;
  QString fontName_;
  FontLists::FontSource source_ = FontLists::FontSource::google;
  std::optional<QString> category_;
  QStringList families_;
  int revision_ = 0;
  quint64 pickNumber_ = 0;
  bool dropping_ = false;
  FileChooser chooseFiles_;

  QHash<QString, bool> installed_;
  QHash<QString, std::optional<QFont>> display_;
  QHash<QString, QRawFont> previews_;
  QSet<QString> pendingPreviews_;
  QHash<QString, int> catalogRows_;  // list row of each catalog family

  SegmentedSwitch* sourceSwitch_ = nullptr;
  QLineEdit* search_ = nullptr;
  QWidget* chipRow_ = nullptr;
  QList<class QAbstractButton*> chips_;
  QStackedWidget* area_ = nullptr;
  QListView* list_ = nullptr;
  TextView* empty_ = nullptr;
  Model* model_ = nullptr;
  Highlight* highlight_ = nullptr;
  CoalescedRefresh* refresh_ = nullptr;
};
