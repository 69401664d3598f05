/*
 * Turns whisper-cli's JSON into an ordered list of timed words. parse() repairs the raw bytes so
 * that the JSON reader accepts them, decodes them into plain structs, builds words segment by
 * segment and lets ordered() straighten the times. Bytes that are not valid UTF-8 pass through the
 * JSON step as private-use scalars, because one character may be split over two tokens; such text
 * must go through restored() before it is used, and tokens only after they are joined. A
 * transcript that can't be decoded throws, and nothing is kept between calls.
 */
#include "Core/WhisperTranscript.h"

#include "Core/CharacterSets.h"
#include "Core/JsonFields.h"
#include "Core/TranscriptionError.h"
#include "Core/WhisperLanguage.h"

#include <QChar>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>
#include <string>

namespace WhisperRunner {

namespace {

// Bytes of invalid UTF-8 kept through JSON decoding as private-use scalars, so
// that a character whose bytes were split across two tokens can be joined.
constexpr char32_t keptByteBase = 0x10FE00;

// Bytes below 0x80 always decode as ASCII, so only the upper half can occur: 0xE3 is kept as
// 0x10FEE3.
bool isKeptByte(char32_t c) { return c >= keptByteBase + 0x80 && c <= keptByteBase + 0xFF; }

// Each maximal invalid subpart becomes one U+FFFD, or with keepBytes each of its bytes a kept-byte scalar.
std::u32string decodeUtf8(const QByteArray& bytes, bool keepBytes) {
  std::u32string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int need = 0;
    // Bounds for the second byte only. The lead bytes below narrow them to refuse overlong forms
    // (0xE0, 0xF0), surrogates (0xED) and values past 0x10FFFF (0xF4).
    unsigned char low = 0x80, high = 0xBF;
    char32_t value = 0;
    if (b >= 0xC2 && b <= 0xDF) need = 1, value = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) {
      need = 2, value = b & 0x0F;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3, value = b & 0x07;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    }
    qsizetype taken = 1;
    bool valid = need > 0;
    for (int k = 0; valid && k < need; ++k) {
      const qsizetype at = i + 1 + k;
      const unsigned char c = at < n ? p[at] : 0;
      const unsigned char lo = k == 0 ? low : 0x80, hi = k == 0 ? high : 0xBF;
      if (at >= n || c < lo || c > hi) {
        valid = false;
        break;
      }
      value = (value << 6) | (c & 0x3F);
      ++taken;
    }
    if (valid) {
      out.push_back(value);
    } else if (keepBytes) {
      for (qsizetype k = 0; k < taken; ++k) out.push_back(keptByteBase + p[i + k]);
    } else {
      out.push_back(0xFFFD);
    }
    // The byte that broke a sequence isn't counted in taken, so it is read again as a fresh start.
    // In E3 81 22 the first two bytes are invalid and the quote survives, which keeps the JSON
    // string closed.
    i += taken;
  }
  return out;
}

QByteArray encodeUtf8(const std::u32string& text) {
  return QString::fromUcs4(text.data(), qsizetype(text.size())).toUtf8();
}

// Two flags are enough to know whether a character lies inside a JSON string. There a raw control
// character, such as a line break, is not allowed and becomes a space; between values it is plain
// white space and stays. The character after a backslash is passed over, so an escaped quote
// doesn't end the string.
QByteArray repaired(const QByteArray& bytes, bool keepBytes) {
  const std::u32string in = decodeUtf8(bytes, keepBytes);
  std::u32string out;
  out.reserve(in.size());
  bool inString = false, afterBackslash = false;
  for (char32_t c : in) {
    if (!inString) {
      if (c == U'"') inString = true;
    } else if (afterBackslash) {
      afterBackslash = false;
    } else if (c == U'"') {
      inString = false;
    } else if (c == U'\\') {
      afterBackslash = true;
    } else if (c < 0x20) {
      c = U' ';
    }
    out.push_back(c);
  }
  return encodeUtf8(out);
}

// Kept bytes back to text: joined runs that form characters decode, the rest become U+FFFD.
QString restored(const QString& text) {
  const QList<uint> in = text.toUcs4();
  if (std::none_of(in.begin(), in.end(), [](uint c) { return isKeptByte(c); })) return text;
  std::u32string out;
  for (qsizetype i = 0; i < in.size();) {
    if (!isKeptByte(in[i])) {
      out.push_back(in[i++]);
      continue;
    }
    QByteArray run;
    while (i < in.size() && isKeptByte(in[i])) run.append(char(in[i++] - keptByteBase));
    // The kept bytes E3 81 82 come back as one "あ", while a lone E3 becomes U+FFFD.
    out += decodeUtf8(run, false);
  }
  return QString::fromUcs4(out.data(), qsizetype(out.size()));
}

template <class Pred>
std::u32string trimmed(const QString& text, Pred white) {
  // Works on whole scalars, so the predicate never sees half of a surrogate pair.
  const QList<uint> s = text.toUcs4();
  qsizetype a = 0, b = s.size();
  while (a < b && white(s[a])) ++a;
  while (b > a && white(s[b - 1])) --b;
  return std::u32string(s.begin() + a, s.begin() + b);
}

QString fromScalars(const std::u32string& s) { return QString::fromUcs4(s.data(), qsizetype(s.size())); }

// The straight quote looks the same at both ends of a quotation; wordsOf() tells them apart by the
// space before it.
bool isOpening(char32_t c) {
  return std::u32string_view(U"([{¿¡\u201C\u2018«\"").find(c) != std::u32string_view::npos;
}

bool isWord(const std::u32string& text) { return std::any_of(text.begin(), text.end(), CharacterSets::isAlphanumeric); }

bool isWide(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> ranges[] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x4DBF}, {0x4E00, 0xA4CF},   {0xAC00, 0xD7A3},  {0xF900, 0xFAFF},
      {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
  return std::any_of(std::begin(ranges), std::end(ranges), [c](auto r) { return c >= r.first && c <= r.second; });
}

// True for segments that hold no speech: blank ones, "[Music]", "(laughs)", "*sighs*" or only
// notes. Just the first and last characters are compared for the brackets.
bool isAnnotation(const QString& text) {
  const std::u32string t = trimmed(text, CharacterSets::isWhitespaceOrNewline);
  if (t.empty()) return true;
  const char32_t first = t.front(), last = t.back();
  if ((first == U'[' && last == U']') || (first == U'(' && last == U')') || (first == U'*' && last == U'*'))
    return true;
  return std::all_of(t.begin(), t.end(), [](char32_t c) { return c == U'♪' || c == U'♫' || c == U' '; });
}

// Counts what a reader sees as characters: a letter with a combining accent is one.
int characterCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() > 0) ++count;
  return count;
}

[[noreturn]] void unreadable() { throw TranscriptionFailure(TranscriptionError::unreadable); }

struct Offsets {
  double from = 0;  // milliseconds
  double to = 0;
};

Offsets offsetsOf(const QJsonObject& object) {
  return {JsonFields::number(object, u"from"), JsonFields::number(object, u"to")};
}

struct Token {
  QString text;
  std::optional<Offsets> offsets;
  std::optional<double> dtw;  // hundredths of a second
};

struct Segment {
  Offsets offsets;
  QString text;
  QList<Token> tokens;
};

struct Transcript {
  std::optional<QString> language;
  QList<Segment> segments;
};

// A missing or null optional key gives none; anything of the wrong type, or a
// required key missing, makes the transcript unreadable.
Transcript decoded(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) unreadable();
  using namespace JsonFields;
  try {
    const QJsonObject root = document.object();
    Transcript transcript;
    if (const auto result = optionalObject(root, u"result")) transcript.language = optionalString(*result, u"language");
    for (const QJsonValue& item : array(root, u"transcription")) {
      const QJsonObject object = asObject(item, u"transcription");
      Segment segment{offsetsOf(JsonFields::object(object, u"offsets")), string(object, u"text"), {}};
      for (const QJsonValue& t : optionalArray(object, u"tokens").value_or(QJsonArray())) {
        const QJsonObject token = asObject(t, u"tokens");
        Token read{string(token, u"text"), std::nullopt, std::nullopt};
        if (const auto offsets = optionalObject(token, u"offsets")) read.offsets = offsetsOf(*offsets);
        // The value is not used; reading it still rejects a transcript whose "p" has the wrong
        // type.
        optionalNumber(token, u"p");
        read.dtw = optionalNumber(token, u"t_dtw");
        segment.tokens.append(read);
      }
      transcript.segments.append(segment);
    }
    return transcript;
  } catch (const JsonReadError&) {
    unreadable();
  }
}

// A token whose text ends in a partial character continues into the tokens
// after it that begin with the missing bytes; the first one's times count.
QList<Token> joinedSplitCharacters(const QList<Token>& tokens) {
  QList<Token> out;
  for (const Token& token : tokens) {
    const bool continues = !token.text.isEmpty() && isKeptByte(token.text.toUcs4().front());
    // Both sides must be kept bytes: a token ending in E3 81 takes in one that starts with 82.
    if (continues && !out.isEmpty() && !out.back().text.isEmpty() && isKeptByte(out.back().text.toUcs4().back())) {
      out.back().text += token.text;
      continue;
    }
    out.append(token);
  }
  // Restoring must wait until the joining is done, or each half would turn into U+FFFD by itself.
  for (Token& token : out) token.text = restored(token.text);
  return out;
}

// Seconds on the media's time line from a transcript's milliseconds, kept
// within 0 and a time far past any recording (115 days), where the 10 ms steps
// between words still add up.
double seconds(double milliseconds) { return std::clamp(milliseconds / 1000.0, 0.0, 1e7); }

// Each token is held back, completes held text, joins the word before it or starts a new one,
// tested in that order. " (", "hello", ")" become the single word "(hello)". Ends are set equal to
// starts at first and filled in after the loop.
QList<WhisperWord> wordsOf(const Segment& segment, bool unspaced) {
  QList<WhisperWord> words;
  QString pending;
  bool pendingGlued = false;
  for (const Token& token : joinedSplitCharacters(segment.tokens)) {
    const std::u32string t = trimmed(token.text, CharacterSets::isWhitespace);
    if (t.empty()) continue;
    // Skips whisper's own marker tokens, such as "[_BEG_]".
    if (t.size() >= 2 && t[0] == U'[' && t[1] == U'_' && t.back() == U']') continue;
    const QString text = fromScalars(t);

    double start;
    // A "t_dtw" of 120 is 1200 ms, less 50 ms gives 1.15 s. A negative one counts as absent, and
    // the token's own offset or else the segment's start is used.
    if (token.dtw && *token.dtw >= 0) start = seconds(*token.dtw * 10 - 50);
    else start = seconds(token.offsets ? token.offsets->from : segment.offsets.from);

    const bool leading = token.text.startsWith(u' ');
    const bool opening = std::all_of(t.begin(), t.end(), isOpening);
    // In spaced text an opening mark directly after a word, like a closing quote, is not held but
    // joins that word.
    const bool hold = opening && (unspaced || leading || words.isEmpty());
    const bool glued = unspaced && (!leading || isWide(t.front()));
    // In spaced text a token without a leading space continues a word: " trans" and "cript" make
    // "transcript". Punctuation joins the word before it in either kind of text.
    const bool joins = (!unspaced && !leading) || (!opening && !isWord(t));

    if (hold) {
      if (pending.isEmpty()) pendingGlued = glued;
      pending += text;
    } else if (!pending.isEmpty()) {
      // The word starts with its text, not with the held mark, but takes the glued flag from the
      // first mark.
      words.append({pending + text, start, start, pendingGlued});
      pending.clear();
    } else if (joins && !words.isEmpty()) {
      words.back().text += text;
    } else {
      words.append({text, start, start, glued});
    }
  }
  // Marks held at the end have no word to open, so they go to the last one, or are dropped when
  // there is none.
  if (!pending.isEmpty() && !words.isEmpty()) words.back().text += pending;
  for (qsizetype i = 0; i + 1 < words.size(); ++i) words[i].end = words[i + 1].start;
  if (!words.isEmpty()) {
    WhisperWord& last = words.back();
    // The last word has no successor to end it, so its length is limited by its text. "transcript"
    // starting at 3.0 in a segment ending at 5.0 may last 0.8 s and ends at 3.8.
    const double longest = std::max(0.08 * characterCount(last.text), 0.3);
    last.end = std::min(std::max(seconds(segment.offsets.to), last.start + 0.1), last.start + longest);
  }
  return words;
}

}

// Here invalid bytes become U+FFFD at once, so no private-use scalars made from them reach the
// caller.
QByteArray sanitized(const QByteArray& bytes) { return repaired(bytes, false); }

WhisperResult parse(const QByteArray& bytes) {
  const Transcript transcript = decoded(repaired(bytes, true));
  WhisperResult result;
  // A blank language names no code, so it reads as a missing one.
  const QString language = transcript.language ? restored(*transcript.language).trimmed() : QString();
  result.language = language.isEmpty() ? QStringLiteral("en") : language;
  const bool unspaced = WhisperLanguage::unspaced().contains(result.language);
  for (const Segment& segment : transcript.segments) {
    // Tested on the whole segment, since a single token such as "[" wouldn't show that it belongs
    // to an annotation.
    if (isAnnotation(restored(segment.text))) continue;
    result.words += wordsOf(segment, unspaced);
  }
  result.words = ordered(std::move(result.words));
  return result;
}

// Makes each start at least 0.01 s later than the one before and ends no word after the next one
// starts. With starts 1.00 and 0.90 the second moves to 1.01 and the first ends there. A start
// must be settled before the previous end is cut to it; that cut may leave a word shorter than
// 0.05 s.
QList<WhisperWord> ordered(QList<WhisperWord> words) {
  for (qsizetype i = 0; i < words.size(); ++i) {
    WhisperWord& word = words[i];
    if (i == 0) {
      word.start = std::max(word.start, 0.0);
      word.end = std::max(word.end, word.start + 0.05);
      continue;
    }
    WhisperWord& previous = words[i - 1];
    word.start = std::max(word.start, previous.start + 0.01);
    word.end = std::max(word.end, word.start + 0.05);
    previous.end = std::max(std::min(previous.end, word.start), previous.start + 0.01);
  }
  return words;
}

}
