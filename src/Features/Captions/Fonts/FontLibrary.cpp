/*
 * Turns requests from the font browser into state changes and signals. Catalog loads and Google
 * installs run as background work, and their completion callbacks update the members; adding and
 * removing local files happens inside the call itself. State changes pass through small setters
 * that stay silent when nothing changed. The list of added families is never edited in place: it
 * is rebuilt from the folder after a change. Whoever shows installed families must watch the
 * revision, because FontCatalog itself announces nothing.
 */
#include "Features/Captions/Fonts/FontLibrary.h"

#include "Core/Errors.h"
#include "Core/JsonFields.h"
#include "Core/StoredFile.h"
#include "Features/Captions/Fonts/CaptionFonts.h"
#include "Features/Captions/Fonts/FontCatalog.h"
#include "Features/Captions/Fonts/GoogleFonts.h"

#include <QCollator>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace {

// canonicalFilePath() is empty for a file that does not exist, hence the fallback: add() can
// compare a source with a target that is not there yet.
QString standardised(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool hasMembers(const QString& family) { return !FontCatalog::members(family).isEmpty(); }

}

FontLibrary& FontLibrary::shared() {
  // Never destroyed: it lives as long as the process, past the application object.
  static FontLibrary* instance = new FontLibrary();
  return *instance;
}

FontLibrary::FontLibrary(QObject* parent) : QObject(parent) {
  CaptionFonts::registration();
  added_ = scanAdded();
}

QString FontLibrary::addedFolder() { return CaptionFonts::directory() + QStringLiteral("/Added"); }

void FontLibrary::setCatalogState(CatalogState state) {
  if (catalogState_ == state) return;
  catalogState_ = state;
  emit catalogStateChanged();
}

void FontLibrary::setAdded(QList<Added> added) {
  if (added_ == added) return;
  added_ = std::move(added);
  emit addedChanged();
}

void FontLibrary::raiseRevision() {
  ++revision_;
  emit revisionChanged();
}

void FontLibrary::setFailed(const QString& name, bool failed) {
  // Covers both no-ops, adding a name already present and removing one that is absent, so neither
  // emits a signal.
  if (failures_.contains(name) == failed) return;
  if (failed) failures_.insert(name);
  else failures_.remove(name);
  emit failuresChanged();
}

void FontLibrary::loadCatalog() {
  // A failed load passes this test, so calling again is the way to retry.
  if (catalogState_ == CatalogState::loading || catalogState_ == CatalogState::ready) return;
  setCatalogState(CatalogState::loading);
  Background::run(
      this, [](std::stop_token stop) { return GoogleFonts::catalog(stop); },
      [this](Background::Outcome<QList<GoogleFamily>> outcome) {
        if (!outcome.ok()) return setCatalogState(CatalogState::failed);
        // The list is replaced before the state turns ready, so a listener to the state signal
        // already finds the new catalog.
        if (catalog_ != outcome.get()) {
          catalog_ = std::move(outcome.get());
          emit catalogChanged();
        }
        setCatalogState(CatalogState::ready);
      });
}

void FontLibrary::install(const GoogleFamily& family, std::function<void(bool)> done) {
  const auto answer = [done](bool ok) {
    if (done) done(ok);
  };
  // Both early answers run done before install() returns. The second refuses a family whose
  // install is still running: that caller gets false now and hears nothing more when the install
  // ends.
  if (hasMembers(family.name)) return answer(true);
  if (installing_.contains(family.name)) return answer(false);
  const QString name = family.name;
  // The presence of the key, not its value, marks a running install; late progress reports and
  // repeated requests are judged by it.
  installing_.insert(name, 0);
  emit installingChanged();
  setFailed(name, false);

  QPointer<FontLibrary> self(this);
  // Progress is reported from the background work, so each fraction is posted through the mailbox
  // and applied there, and self covers a store destroyed in the meantime.
  const Background::Mailbox mailbox(this);
  const auto progress = [mailbox, self, name](double fraction) {
    mailbox.post([self, name, fraction] {
      // A report that arrives after the install ended is dropped.
      if (!self || !self->installing_.contains(name) || self->installing_.value(name) == fraction) return;
      self->installing_[name] = fraction;
      emit self->installingChanged();
    });
  };
  Background::run(
      this, [family, progress](std::stop_token stop) { return GoogleFonts::install(family, progress, stop); },
      [this, name, answer](Background::Outcome<QStringList> outcome) {
        bool ok = false;
        if (outcome.ok()) {
          // The files must be registered before hasMembers() asks for the family. Its answer
          // decides the result: downloaded files whose faces carry another family name give false.
          CaptionFonts::registerFiles(outcome.get());
          raiseRevision();
          ok = hasMembers(name);
        } else {
          setFailed(name, true);
        }
        // The entry goes before the answer, so a callback that reads installing() or starts
        // another install finds this one ended.
        installing_.remove(name);
        emit installingChanged();
        answer(ok);
      });
}

void FontLibrary::removeUnfinishedCopies() {
  // Matches just the names add() builds: a dot, the file name, ".part-" and a UUID without braces.
  // A font the user named "a.part-1.ttf" is left alone.
  static const QRegularExpression partial(QStringLiteral(
      "^\\..+\\.part-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
  const QDir folder(addedFolder());
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (partial.match(name).hasMatch()) QFile::remove(folder.filePath(name));
}

std::optional<QString> FontLibrary::add(const QStringList& files) {
  const QString folder = addedFolder();
  QDir().mkpath(folder);
  std::optional<QString> chosen;
  // Each file stands alone: one with a foreign suffix, no readable face or a failed copy is
  // skipped and the rest go on.
  for (const QString& source : files) {
    const QFileInfo info(source);
    if (!CaptionFonts::extensions().contains(info.suffix().toLower())) continue;
    const QList<CaptionFonts::FaceName> names = CaptionFonts::names(source);
    if (names.isEmpty()) continue;
    const QString target = folder + QLatin1Char('/') + info.fileName();
    // A source that already is the file in the folder skips the copy and is only registered.
    if (standardised(source) != standardised(target)) {
      // Copied whole under a name no scan picks up, then swapped in: a failed copy keeps the old file.
      const QString partial = folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part-") +
                              QUuid::createUuid().toString(QUuid::WithoutBraces);
      if (!QFile::copy(source, partial)) {
        QFile::remove(partial);
        continue;
      }
      // Asked before the swap, since afterwards the target exists either way. The old font is
      // unregistered while its file is still in place, and registered again if the swap throws.
      const bool replacing = QFileInfo::exists(target);
      if (replacing) CaptionFonts::unregisterFiles({target});
      try {
        StoredFile::replaceWith(target, partial);
      } catch (const TessikError&) {
        if (replacing) CaptionFonts::registerFiles({target});
        continue;
      }
    }
    CaptionFonts::registerFiles({target});
    if (!chosen) chosen = names.first().postscript;
  }
  setAdded(scanAdded());
  raiseRevision();
  return chosen;
}

void FontLibrary::remove(const Added& family) {
  for (const QString& file : family.files) {
    CaptionFonts::unregisterFiles({file});
    QFile::remove(file);
  }
  // Scanned again rather than dropping one entry, because a deleted file may also have held faces
  // of other families.
  setAdded(scanAdded());
  raiseRevision();
}

QList<FontLibrary::Added> FontLibrary::scanAdded() {
  QList<Added> families;
  for (const QString& file : CaptionFonts::files(addedFolder())) {
    // Reset for each file: a collection with a regular and a bold face of one family lists its
    // file once, while a second file of that family is appended to the same entry.
    QStringList seen;
    for (const CaptionFonts::FaceName& face : CaptionFonts::names(file)) {
      if (seen.contains(face.family)) continue;
      seen.append(face.family);
      auto it = std::find_if(families.begin(), families.end(), [&](const Added& a) { return a.family == face.family; });
      if (it == families.end()) families.append({face.family, {file}});
      else it->files.append(file);
    }
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(families.begin(), families.end(),
                   [&](const Added& a, const Added& b) { return collator.compare(a.family, b.family) < 0; });
  return families;
}

namespace {
constexpr EnumNames<FontLibrary::CatalogState, 4> catalogStateNames{{u"idle", u"loading", u"ready", u"failed"}};
}

QString toString(FontLibrary::CatalogState state) { return catalogStateNames.name(state); }
std::optional<FontLibrary::CatalogState> catalogStateFrom(QStringView name) { return catalogStateNames.from(name); }
