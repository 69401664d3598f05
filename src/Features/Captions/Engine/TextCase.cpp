#include "Features/Captions/Engine/TextCase.h"

#include "Core/JsonFields.h"
#include "Features/Captions/Engine/CaptionGrouper.h"
#include "Features/Captions/Engine/CaptionText.h"

namespace {
constexpr EnumNames<TextCase, 4> textCaseNames{{u"original", u"upper", u"title", u"sentence"}};

bool isLetter(QStringView character) { return QChar::isLetter(CaptionText::firstScalar(character)); }

QString lettersOf(const QString& word) {
  QString letters;
  CaptionText::forEachCharacter(word, [&](QStringView c) {
    if (isLetter(c)) letters += c;
    return true;
  });
  return letters;
}

bool keepsOwnCasing(const QString& word) {
  const QString letters = lettersOf(word);
  if (letters == u"I") return true;
  if (word.startsWith(u"I'") || word.startsWith(u"I\u2019")) return true;
  return CaptionText::characterCount(letters) >= 2 && letters == letters.toUpper();
}
}  // namespace

QString toString(TextCase value) { return textCaseNames.name(value); }
std::optional<TextCase> textCaseFrom(QStringView name) { return textCaseNames.from(name); }

namespace TextCases {

QString capitalized(const QString& word) {
  qsizetype from = -1, length = 0;
  qsizetype at = 0;
  CaptionText::forEachCharacter(word, [&](QStringView c) {
    if (isLetter(c)) {
      from = at;
      length = c.size();
      return false;
    }
    at += c.size();
    return true;
  });
  if (from < 0) return word;
  return word.left(from) + word.mid(from, length).toUpper() + word.mid(from + length);
}

QStringList apply(TextCase textCase, const QStringList& words, bool startsSentence) {
  QStringList result;
  result.reserve(words.size());
  switch (textCase) {
    case TextCase::original:
      return words;
    case TextCase::upper:
      for (const QString& w : words) result.append(w.toUpper());
      return result;
    case TextCase::title:
      for (const QString& w : words) result.append(capitalized(w));
      return result;
    case TextCase::sentence: {
      bool starts = startsSentence;
      for (const QString& w : words) {
        QString cased = keepsOwnCasing(w) ? w : w.toLower();
        if (starts) cased = capitalized(cased);
        result.append(cased);
        starts = CaptionGrouper::endsSentence(w);
      }
      return result;
    }
  }
  return words;
}

}  // namespace TextCases
