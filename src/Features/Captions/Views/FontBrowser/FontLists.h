#pragma once

#include "Features/Captions/Fonts/FontLibrary.h"
#include "Features/Captions/Fonts/GoogleFamily.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// What the font browser lists, in which order: plain computation over the
// font library's values, the query and the category.
namespace FontLists {

enum class FontSource { google, mac };

struct Chip {
  QString label;
  std::optional<QString> category;  // none: all categories
};
// "All", "Sans", "Serif", "Display", "Script", "Mono", with their catalog values.
const QList<Chip>& chips();

// The row's detail for a catalog category: "Sans", "Mono", "Script", else the value.
QString categoryLabel(const QString& category);

// The query without white space at either end.
QString trimmed(const QString& query);
// A name folded for matching: accents dropped (NFD without combining marks), case folded.
QString folded(const QString& text);

// The items whose name holds the trimmed query: those that start with it,
// then those that hold it elsewhere, each in the items' order; all of them,
// unchanged, for an empty query.
template <class T>
QList<T> ranked(const QList<T>& items, const std::function<QString(const T&)>& name, const QString& query) {
  const QString needle = folded(trimmed(query));
  if (needle.isEmpty()) return items;
  QList<T> prefix, inside;
  for (const T& item : items) {
    const qsizetype at = folded(name(item)).indexOf(needle);
    if (at == 0) prefix.append(item);
    else if (at > 0) inside.append(item);
  }
  return prefix + inside;
}

struct GoogleResults {
  QList<GoogleFamily> popular;
  QList<GoogleFamily> rest;
};
GoogleResults googleResults(const QList<GoogleFamily>& catalog, const QString& query,
                            const std::optional<QString>& category);

struct MacResults {
  QList<FontLibrary::Added> added;
  QStringList others;  // installed families that were not added by the user
};
MacResults macResults(const QList<FontLibrary::Added>& added, const QStringList& families, const QString& query);

}  // namespace FontLists
