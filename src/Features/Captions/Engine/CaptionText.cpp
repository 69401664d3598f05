/*
 * Measures and walks caption text by grapheme clusters. Each function first looks for a cheap path
 * through plain code units and turns to Qt's boundary finder or normalizer only when the text
 * needs it. The width and count functions share one walker, which hands out views into the
 * caller's buffer, so no text is copied and the buffer must outlive the views.
 */
#include "Features/Captions/Engine/CaptionText.h"

#include <QTextBoundaryFinder>

namespace CaptionText {

namespace {

// Below U+0300 every code unit is a whole character, except CR before LF.
bool simple(QStringView text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x0300 || c == u'\r') return false;
  return true;
}

// Ranges include both ends. Halfwidth katakana from U+FF61 fall outside them and take one column,
// as do emoji such as U+1F600.
bool wide(char32_t s) {
  return (s >= 0x1100 && s <= 0x115F) || (s >= 0x2E80 && s <= 0x303E) || (s >= 0x3041 && s <= 0x4DBF) ||
         (s >= 0x4E00 && s <= 0x9FFF) || (s >= 0xA000 && s <= 0xA4CF) || (s >= 0xAC00 && s <= 0xD7A3) ||
         (s >= 0xF900 && s <= 0xFAFF) || (s >= 0xFE30 && s <= 0xFE4F) || (s >= 0xFF00 && s <= 0xFF60) ||
         (s >= 0xFFE0 && s <= 0xFFE6) || (s >= 0x20000 && s <= 0x2FFFD) || (s >= 0x30000 && s <= 0x3FFFD);
}

}  // namespace

char32_t firstScalar(QStringView character) {
  if (character.isEmpty()) return 0;
  const QChar a = character[0];
  // A surrogate without its partner is returned as its own code unit value; empty input gives 0.
  if (a.isHighSurrogate() && character.size() > 1 && character[1].isLowSurrogate())
    return QChar::surrogateToUcs4(a, character[1]);
  return a.unicode();
}

void forEachCharacter(QStringView text, const std::function<bool(QStringView)>& visit) {
  if (simple(text)) {
    for (qsizetype i = 0; i < text.size(); ++i)
      if (!visit(text.mid(i, 1))) return;
    return;
  }
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
  qsizetype from = 0;
  // The finder returns -1 past the end, which stops the loop after the final cluster has been
  // visited.
  for (qsizetype to = finder.toNextBoundary(); to > 0; to = finder.toNextBoundary()) {
    if (!visit(text.mid(from, to - from))) return;
    from = to;
  }
}

int width(QStringView text) {
  if (simple(text)) return static_cast<int>(text.size());
  int columns = 0;
  forEachCharacter(text, [&](QStringView c) {
    // The first scalar decides for the whole cluster: U+304B with a combining mark adds 2, "e"
    // with U+0301 adds 1.
    columns += wide(firstScalar(c)) ? 2 : 1;
    return true;
  });
  return columns;
}

int characterCount(QStringView text) {
  if (simple(text)) return static_cast<int>(text.size());
  int count = 0;
  forEachCharacter(text, [&](QStringView) {
    ++count;
    return true;
  });
  return count;
}

QStringView lastCharacter(QStringView text) {
  if (text.isEmpty()) return {};
  // Two simple code units always have a character boundary between them.
  const auto plain = [](QChar c) { return c.unicode() < 0x0300 && c != u'\r'; };
  const qsizetype n = text.size();
  // The unit before matters too: in CR LF the last unit is plain, but both form one character, so
  // the finder must decide.
  if (plain(text[n - 1]) && (n == 1 || plain(text[n - 2]))) return text.last(1);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
  finder.toEnd();
  const qsizetype from = finder.toPreviousBoundary();
  return text.mid(from < 0 ? 0 : from);
}

QString normalized(const QString& text) {
  // Composition leaves text below U+0300 unchanged, so such a string is returned without
  // normalizing.
  for (const QChar c : text)
    if (c.unicode() >= 0x0300) return text.normalized(QString::NormalizationForm_C);
  return text;
}

}  // namespace CaptionText
