#pragma once

#include <QList>
#include <QSet>
#include <QString>

// The languages the speech recogniser knows.
namespace WhisperLanguage {

struct Language {
  QString code;
  QString name;  // English name

  bool operator==(const Language&) const = default;
};

// In the recogniser's own table order.
const QList<Language>& all();
// By English name, for choosing one.
const QList<Language>& sorted();
// Languages written without spaces between words.
const QSet<QString>& unspaced();
// The English name of a code; any other text ("auto") upper-cased.
QString name(const QString& code);

}
