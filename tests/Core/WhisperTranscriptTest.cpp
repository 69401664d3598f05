/*
 * Feeds JSON transcripts to WhisperRunner::parse and compares the words that come out. The
 * parameterized cases build their segments from tokens made by at() and hand the result to
 * expectWords, which checks text, times and the glued flag. The plain tests cover damaged bytes,
 * optional fields and malformed input, and call sanitized and ordered directly. Offsets go in as
 * milliseconds and DTW times as hundredths of a second, while words come out in seconds.
 */
#include "Core/WhisperTranscript.h"

#include "Core/TranscriptionError.h"
#include "Support/WhisperFixtures.h"

#include <gtest/gtest.h>

#include <ostream>

using WhisperFixtures::Segment;
using WhisperFixtures::Token;

// GoogleTest finds this through argument-dependent lookup, so it has to stay in WhisperWord's own
// namespace. Inside the unnamed one below it would not be found, and failures would print raw
// bytes.
void PrintTo(const WhisperWord& w, std::ostream* os) {
  *os << "{\"" << w.text.toStdString() << "\" " << w.start << "-" << w.end << (w.glued ? " glued}" : "}");
}

namespace {

struct Expected {
  QString text;
  double start;
  double end;
  bool glued = false;
};

// The size check stops this helper before the loop could index past the shorter list. It returns
// only from the helper, not from the calling test.
void expectWords(const QList<WhisperWord>& words, const QList<Expected>& expected) {
  ASSERT_EQ(words.size(), expected.size()) << ::testing::PrintToString(words);
  for (qsizetype i = 0; i < words.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(words[i].text, expected[i].text);
    EXPECT_NEAR(words[i].start, expected[i].start, 1e-9);
    EXPECT_NEAR(words[i].end, expected[i].end, 1e-9);
    EXPECT_EQ(words[i].glued, expected[i].glued);
  }
}

// A token 200 ms long. The default dtw of -1 means no DTW time, so the word's start comes from the
// offset.
Token at(const QByteArray& text, int from, double dtw = -1) { return {text, from, from + 200, 0.9, dtw}; }

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct Case {
  const char* name;
  QString language;
  QList<Segment> segments;
  QList<Expected> words;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

}

class WhisperTranscriptTokenTest : public ::testing::TestWithParam<Case> {};

TEST_P(WhisperTranscriptTokenTest, MergesTokensIntoWords) {
  const Case& c = GetParam();
  const WhisperResult result = WhisperRunner::parse(WhisperFixtures::transcript(c.segments, c.language));
  EXPECT_EQ(result.language, c.language);
  expectWords(result.words, c.words);
}

// A word ends where the next in its segment starts. The last one gets 0.08 s per character, at
// least 0.3 s, cut at the segment end but never under 0.1 s: "world!" has 6 characters, so 0.6 +
// 0.48 = 1.08, while "next" in a 20 ms segment ends at 20.1. A DTW time starts the word 0.05 s
// earlier: 123 gives 1.23 - 0.05 = 1.18. The 3 would land before that, so it moves to 1.19. Gluing
// follows the script, not the space: " です" is glued, " OK" is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhisperTranscriptTokenTest,
    ::testing::Values(
        Case{"PunctuationJoinsSpacedWords",
             "en",
             {{0, 2000, " Hello, world!", {at(" Hello", 0), at(",", 400), at(" world", 600), at("!", 1000)}}},
             {{"Hello,", 0, 0.6}, {"world!", 0.6, 1.08}}},
        Case{"OpeningBracketWaitsForItsWord",
             "en",
             {{0, 3000, " (laughs) yes", {at(" (", 0), at("laughs", 300), at(")", 700), at(" yes", 1000)}}},
             {{"(laughs)", 0.3, 1.0}, {"yes", 1.0, 1.3}}},
        Case{"HeldQuoteAtSegmentEndGoesToLastWord",
             "en",
             {{0, 1000, " Go \"", {at(" Go", 0), at(" \"", 500)}}},
             {{"Go\"", 0, 0.3}}},
        Case{"SegmentOfOnlyABracketGivesNoWord",
             "en",
             {{0, 1000, " [", {at(" [", 0)}}, {1000, 2000, " Next", {at(" Next", 1000)}}},
             {{"Next", 1.0, 1.32}}},
        Case{"UnspacedTokenContinuesWordButStartsSegment",
             "en",
             {{0, 1000, " understand", {at(" under", 0), at("stand", 300)}},
              {1000, 2000, "again", {at("again", 1000)}}},
             {{"understand", 0, 0.8}, {"again", 1.0, 1.4}}},
        Case{"JapaneseTokensAreGluedWords",
             "ja",
             {{0, 3000, "こんにちは世界 OK", {at("こんにちは", 0), at("世界", 500), at(" OK", 1000), at(" です", 1500)}}},
             {{"こんにちは", 0, 0.5, true}, {"世界", 0.5, 1.0, true}, {"OK", 1.0, 1.5, false}, {"です", 1.5, 1.8, true}}},
        Case{"SpecialTokensAreSkippedButBracketedWordsKept",
             "en",
             {{0, 2000, " [music] here",
               {at("[_BEG_]", 0), at(" [music]", 0), at(" here", 500), at("[_TT_100]", 2000)}}},
             {{"[music]", 0, 0.5}, {"here", 0.5, 0.82}}},
        Case{"DtwTimesGiveStarts",
             "en",
             {{0, 9000, " a b c", {at(" a", 500, 123), at(" b", 2000, 3), at(" c", 4000, -1)}}},
             {{"a", 1.18, 1.19}, {"b", 1.19, 4.0}, {"c", 4.0, 4.3}}},
        Case{"LastWordEndFollowsSegmentWithinLimits",
             "en",
             {{10000, 20000, " word", {at(" word", 10000)}}, {20000, 20020, " next", {at(" next", 20000)}}},
             {{"word", 10.0, 10.32}, {"next", 20.0, 20.1}}},
        Case{"NonSpeechSegmentsAreDropped",
             "en",
             {{0, 1000, " [BLANK_AUDIO]", {at(" [BLANK_AUDIO]", 0)}},
              {1000, 2000, " (music)", {at(" (music)", 1000)}},
              {2000, 3000, " *sigh*", {at(" *sigh*", 2000)}},
              {3000, 4000, " ♪ ♫ ", {at(" ♪", 3000)}},
              {4000, 5000, " \n ", {at(" x", 4000)}},
              {5000, 6000, " *", {at(" *", 5000)}},
              {6000, 7000, " [sic] kept", {at(" [sic]", 6000), at(" kept", 6500)}}},
             {{"[sic]", 6.0, 6.5}, {"kept", 6.5, 6.82}}},
        Case{"EqualStartsAreSpreadApart",
             "en",
             {{2000, 3000, " one two", {at(" one", 2000), at(" two", 2000)}}},
             {{"one", 2.0, 2.01}, {"two", 2.01, 2.3}}},
        Case{"TokensWithoutOffsetsTakeSegmentStart",
             "en",
             {{1500, 2500, " hi", {Token{" hi", -1, -1, 0.5, -1}}}},
             {{"hi", 1.5, 1.8}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WhisperTranscriptTest, CharacterSplitAcrossTokensIsJoined) {
  // "你好" with the bytes of 好 (E5 A5 BD) split after its first byte, as older whisper-cli versions wrote them.
  const QList<Segment> segments{
      {0, 2000, "你好", {at("你\xE5", 0), Token{"\xA5\xBD", 300, 500, 0.8, 40}, at("吗", 900)}}};
  // The half character can't stand as a word, so its token is merged with the next one. The word
  // keeps the first token's start of 0 and ends at 0.9, where the third token begins.
  const WhisperResult result = WhisperRunner::parse(WhisperFixtures::transcript(segments, "zh"));
  expectWords(result.words, {{"你好", 0, 0.9, true}, {"吗", 0.9, 1.2, true}});
}

TEST(WhisperTranscriptTest, RepairsBytesAndRawControlCharacters) {
  // Covers the quoting traps: the escaped quote must not end the string, and the escaped backslash
  // must not hide the quote that does. The line feed and tab after the closing brace are outside
  // any string.
  const QByteArray raw = "{\"a\": \"line\none\ttab\\\"q\\\\\", \"b\": \"\xFF\xC3\"}\n\t";
  // Each bad byte becomes its own U+FFFD (EF BF BD). Control characters turn into spaces inside
  // strings only; those between values are legal JSON and stay.
  EXPECT_EQ(WhisperRunner::sanitized(raw), "{\"a\": \"line one tab\\\"q\\\\\", \"b\": \"\xEF\xBF\xBD\xEF\xBF\xBD\"}\n\t");
  // A raw line feed inside a token's text reads as a space.
  QByteArray json = WhisperFixtures::transcript({{0, 1000, " a\nb", {at(" a\nb", 0)}}});
  expectWords(WhisperRunner::parse(json).words, {{"a b", 0, 0.3}});
}

// A missing, blank or null language falls back to "en", and a language that is present is trimmed.
// No words is a valid result here, as for a silent recording.
TEST(WhisperTranscriptTest, MissingLanguageIsEnglishAndEmptyTranscriptIsNoError) {
  for (const char* json : {R"({"result": {}, "transcription": []})", R"({"result": {"language": ""}, "transcription": []})",
                           R"({"result": {"language": " \t"}, "transcription": []})",
                           R"({"result": {"language": null}, "transcription": []})"}) {
    SCOPED_TRACE(json);
    const WhisperResult result = WhisperRunner::parse(json);
    EXPECT_EQ(result.language, "en");
    EXPECT_TRUE(result.words.isEmpty());
  }
  EXPECT_EQ(WhisperRunner::parse(R"({"result": {"language": " ja "}, "transcription": []})").language, "ja");
  // Tokens are optional: a segment without them is accepted but gives no words, even though it has
  // text.
  EXPECT_EQ(WhisperRunner::parse(R"({"transcription": [{"offsets": {"from": 0, "to": 10}, "text": " hi"}]})").words.size(),
            0);
}

// The line between absent and wrong: a null language is fine above, but the number 7 is an error,
// and so are offsets given as strings. All must surface as the same kind and message.
TEST(WhisperTranscriptTest, MalformedTranscriptsAreUnreadable) {
  const char* cases[] = {
      "",
      "not json",
      "[]",
      R"({"result": {"language": "en"}})",
      R"({"transcription": {}})",
      R"({"transcription": [{"text": " hi"}]})",
      R"({"transcription": [{"offsets": {"from": 0}, "text": " hi"}]})",
      R"({"transcription": [{"offsets": {"from": 0, "to": 1}}]})",
      R"({"transcription": [{"offsets": {"from": 0, "to": 1}, "text": " hi", "tokens": [{"p": 0.5}]}]})",
      R"({"transcription": [{"offsets": {"from": 0, "to": 1}, "text": " hi", "tokens": [{"text": " hi", "p": "high"}]}]})",
      R"({"transcription": [{"offsets": {"from": "0", "to": 1}, "text": " hi"}]})",
      R"({"result": {"language": 7}, "transcription": []})",
  };
  for (const char* json : cases) {
    SCOPED_TRACE(json);
    // Another exception type would escape the catch and fail the whole test, while ADD_FAILURE
    // lets the remaining cases run.
    try {
      WhisperRunner::parse(json);
      ADD_FAILURE() << "decoded";
    } catch (const TranscriptionFailure& e) {
      EXPECT_EQ(e.kind(), TranscriptionError::unreadable);
      EXPECT_EQ(e.message(), "Tessik couldn't read the transcript. Try again.");
    }
  }
}

// Each start is pushed to at least 0.01 s after the one before, and each end is cut to the next
// start: "b" moves to 0.01 and loses its end of 3.0 to the 1.0 of "c". "d" asks for 0.5 but gets
// 1.01, and as the last word it lasts at least 0.05 s, ending at 1.06.
TEST(WhisperTranscriptTest, OrderedMakesTimesMonotonic) {
  const QList<WhisperWord> words = WhisperRunner::ordered({
      {"a", -0.5, -0.6, false},
      {"b", 0.0, 3.0, false},
      {"c", 1.0, 1.0, false},
      {"d", 0.5, 0.5, true},
  });
  expectWords(words, {{"a", 0, 0.01}, {"b", 0.01, 1.0}, {"c", 1.0, 1.01}, {"d", 1.01, 1.06, true}});
}
