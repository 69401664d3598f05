#pragma once

#include "Core/Background.h"
#include "Features/Captions/Fonts/GoogleFamily.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The font browser's store (GUI thread): the Google Fonts catalog and its
// loading, Google installs under way and failed, the families the user added
// from files. revision rises after every install, add and remove, so lists of
// installed families (FontCatalog) are read again.
class FontLibrary : public QObject {
  Q_OBJECT

public:
  enum class CatalogState { idle, loading, ready, failed };

  // One family found in the "Added" font folder.
  struct Added {
    QString family;
    QStringList files;  // the files holding a face of the family, in path order
    bool operator==(const Added&) const = default;
  };

  // The one store of the process, made on first use.
  static FontLibrary& shared();
  // A store of its own (tests); it reads the "Added" folder now.
  explicit FontLibrary(QObject* parent = nullptr);

  const QList<GoogleFamily>& catalog() const { return catalog_; }
  CatalogState catalogState() const { return catalogState_; }
  const QMap<QString, double>& installing() const { return installing_; }
  const QSet<QString>& failures() const { return failures_; }
  const QList<Added>& added() const { return added_; }
  int revision() const { return revision_; }

  // Starts loading the catalog unless it is loading or loaded.
  void loadCatalog();
  // Makes a Google family usable; done(true) when its faces are available. A
  // family already installed (or provided by the system) answers at once.
  void install(const GoogleFamily& family, std::function<void(bool)> done = {});
  // Copies font files into the "Added" folder and registers them; answers the
  // PostScript name of the first face of the first file added.
  std::optional<QString> add(const QStringList& files);
  // Unregisters and deletes the files of an added family.
  void remove(const Added& family);

  // <font folder>/Added
  static QString addedFolder();
  // Deletes the partial copies that an add() cut short (a kill) left in the
  // "Added" folder; at start, before any add() runs.
  static void removeUnfinishedCopies();

signals:
  void catalogChanged();
  void catalogStateChanged();
  void installingChanged();
  void failuresChanged();
  void addedChanged();
  void revisionChanged();

private:
  static QList<Added> scanAdded();
  void setCatalogState(CatalogState state);
  void setAdded(QList<Added> added);
  void raiseRevision();
  void setFailed(const QString& name, bool failed);

  QList<GoogleFamily> catalog_;
  CatalogState catalogState_ = CatalogState::idle;
  QMap<QString, double> installing_;
  QSet<QString> failures_;
  QList<Added> added_;
  int revision_ = 0;
};

QString toString(FontLibrary::CatalogState state);
std::optional<FontLibrary::CatalogState> catalogStateFrom(QStringView name);
