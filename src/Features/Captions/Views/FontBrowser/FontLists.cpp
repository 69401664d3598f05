/*
 * Builds the font browser's lists from values passed in, keeping no state between calls. Matching
 * goes through ranked(), which compares folded names with the folded query, so both lists treat
 * accents and case alike. Google results are narrowed by category before ranking and split into
 * popular and rest only when nothing is being filtered.
 */
#include "Features/Captions/Views/FontBrowser/FontLists.h"

#include "Features/Captions/Fonts/GoogleFonts.h"

#include <QHash>
#include <QSet>

namespace FontLists {

// The list is built once and lives until exit, so the returned reference stays valid.
const QList<Chip>& chips() {
  static const QList<Chip> list{
      {QStringLiteral("All"), std::nullopt},
      {QStringLiteral("Sans"), QStringLiteral("Sans Serif")},
      {QStringLiteral("Serif"), QStringLiteral("Serif")},
      {QStringLiteral("Display"), QStringLiteral("Display")},
      {QStringLiteral("Script"), QStringLiteral("Handwriting")},
      {QStringLiteral("Mono"), QStringLiteral("Monospace")},
  };
  return list;
}

QString categoryLabel(const QString& category) {
  if (category == u"Sans Serif") return QStringLiteral("Sans");
  if (category == u"Monospace") return QStringLiteral("Mono");
  if (category == u"Handwriting") return QStringLiteral("Script");
  return category;
}

QString trimmed(const QString& query) { return query.trimmed(); }

QString folded(const QString& text) {
  QString plain;
  const QString decomposed = text.normalized(QString::NormalizationForm_D);
  plain.reserve(decomposed.size());
  // "é" decomposes to "e" plus a combining accent, and only the "e" is kept.
  for (QChar c : decomposed)
    if (c.category() != QChar::Mark_NonSpacing) plain += c;
  // Upper-casing first turns "ß" into "SS", which then folds to "ss", so "Straße" matches
  // "strasse".
  return plain.toUpper().toCaseFolded();
}

GoogleResults googleResults(const QList<GoogleFamily>& catalog, const QString& query,
                            const std::optional<QString>& category) {
  QList<GoogleFamily> base;
  for (const GoogleFamily& family : catalog)
    if (!category || family.category == *category) base.append(family);
  const QList<GoogleFamily> filtered =
      ranked<GoogleFamily>(base, [](const GoogleFamily& f) { return f.name; }, query);
  GoogleResults results;
  // A search or a chosen category gives one flat list, leaving popular empty.
  if (!trimmed(query).isEmpty() || category) {
    results.rest = filtered;
    return results;
  }
  // For a repeated name the first position wins.
  QHash<QString, qsizetype> byName;
  for (qsizetype i = 0; i < filtered.size(); ++i)
    if (!byName.contains(filtered[i].name)) byName.insert(filtered[i].name, i);
  QSet<QString> taken;
  // Popular families follow the order of popular(), not the catalog's; names the catalog lacks are
  // skipped.
  for (const QString& name : GoogleFonts::popular())
    if (auto it = byName.constFind(name); it != byName.constEnd()) {
      results.popular.append(filtered[*it]);
      taken.insert(name);
    }
  for (const GoogleFamily& family : filtered)
    if (!taken.contains(family.name)) results.rest.append(family);
  return results;
}

MacResults macResults(const QList<FontLibrary::Added>& added, const QStringList& families, const QString& query) {
  MacResults results;
  results.added = ranked<FontLibrary::Added>(added, [](const FontLibrary::Added& a) { return a.family; }, query);
  // A family that is both added and installed is listed under added only.
  QSet<QString> addedNames;
  for (const FontLibrary::Added& a : added) addedNames.insert(a.family);
  QStringList others;
  for (const QString& family : families)
    if (!addedNames.contains(family)) others.append(family);
  results.others = ranked<QString>(others, [](const QString& s) { return s; }, query);
  return results;
}

}  // namespace FontLists
