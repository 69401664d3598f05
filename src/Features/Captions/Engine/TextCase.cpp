/*
 * Re-cases the words of a cue by one of four rules and maps the rules to and from their names. The
 * sentence rule walks the words in order and carries from one to the next whether a sentence has
 * just ended. Checks on a word take a quick path over UTF-16 units for simple text and otherwise
 * go character by character.
 */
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

// Below U+0300 each code unit is a character; only these letters upper-case to more than one.
bool simpleText(const QString& word) {
  // A carriage return is ruled out because CR LF is one character of two units.
  for (const QChar c : word)
    if (c.unicode() >= 0x0300 || c == u'\r') return false;
  return true;
}
// QChar::toUpper maps one unit to one and leaves these letters as they are, so comparing alone
// would take them for upper case.
bool expandsWhenUpper(QChar c) { return c == u'\u00DF' || c == u'\u0149' || c == u'\u01F0'; }

// True for the pronoun I, its contractions, and words with at least two letters, all upper case.
// NASA and B2B keep their casing; A1 has a single letter and does not.
bool keepsOwnCasing(const QString& word) {
  if (word.startsWith(u"I'") || word.startsWith(u"I\u2019")) return true;
  if (simpleText(word)) {
    int count = 0;
    bool allUpper = true;
    QChar only;
    for (const QChar c : word) {
      if (!c.isLetter()) continue;
      ++count;
      only = c;
      if (c.toUpper() != c || expandsWhenUpper(c)) allUpper = false;
    }
    if (count == 1 && only == u'I') return true;
    return count >= 2 && allUpper;
  }
  const QString letters = lettersOf(word);
  if (letters == u"I") return true;
  return CaptionText::characterCount(letters) >= 2 && letters == letters.toUpper();
}
}  // namespace

QString toString(TextCase value) { return textCaseNames.name(value); }
std::optional<TextCase> textCaseFrom(QStringView name) { return textCaseNames.from(name); }

namespace TextCases {

QString capitalized(const QString& word) {
  if (simpleText(word)) {
    for (qsizetype i = 0; i < word.size(); ++i) {
      if (!word[i].isLetter()) continue;
      if (word[i].isUpper()) return word;
      return word.left(i) + QString(word[i]).toUpper() + word.mid(i + 1);
    }
    return word;
  }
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
        // The test reads the word as given, before casing. If it holds for "Yes.", then "Yes."
        // "We" "Can" become "Yes." "We" "can" at a sentence start.
        starts = CaptionGrouper::endsSentence(w);
      }
      return result;
    }
  }
  return words;
}

}  // namespace TextCases
