/*
 * Checks the letter-case rules for a list of caption words and the conversion between cases and
 * their names. A list is handled as a whole, since in sentence case a word depends on the one
 * before it.
 */
#include "Features/Captions/Engine/TextCase.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCaseTest, AppliesEachCaseRule) {
  const struct {
    const char* name;
    TextCase textCase;
    QStringList words;
    // Stands in for the text before the list; within it, a word such as "done!" makes the next one
    // start a sentence.
    bool startsSentence;
    QStringList expected;
  } rows[] = {
      {"SentenceKeepsIAndAcronyms", TextCase::sentence, {"i", "think", "I'm", "OK.", "the", "END"}, true,
       {"I", "think", "I'm", "OK.", "The", "END"}},
      {"SentenceWithoutStart", TextCase::sentence, {"Hello", "World"}, false, {"hello", "world"}},
      {"SentenceLowersMixedCase", TextCase::sentence, {"iPhone", "i'm", "A", "I\u2019ll"}, false,
       {"iphone", "i'm", "a", "I\u2019ll"}},
      {"SentenceCapitalisesAfterSentenceEnd", TextCase::sentence, {"done!", "a", "b"}, false, {"done!", "A", "b"}},
      {"SentenceLeavesNumbers", TextCase::sentence, {"42", "3.5"}, true, {"42", "3.5"}},
      {"Title", TextCase::title, {"hello", "o'neil", "42", "élan", "mcDONALD", "\"quoted\""}, false,
       {"Hello", "O'neil", "42", "Élan", "McDONALD", "\"Quoted\""}},
      {"TitleOfDecomposedLetter", TextCase::title, {"e\u0301lan"}, false, {"E\u0301lan"}},
      {"UpperUsesFullMapping", TextCase::upper, {"straße", "ﬁne"}, false, {"STRASSE", "FINE"}},
      {"OriginalUnchanged", TextCase::original, {"mIxEd", "i"}, true, {"mIxEd", "i"}},
  };
  // Sentence case lowers "iPhone" and a lone "A" but keeps all-capital words like "END", while
  // title case raises just the first letter and keeps the rest, as in "McDONALD". Upper case can
  // lengthen a word: "straße" has six letters, "STRASSE" seven.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TextCases::apply(row.textCase, row.words, row.startsSentence), row.expected);
  }
}

TEST(TextCaseTest, EmptyListStaysEmptyForEveryCase) {
  for (TextCase c : {TextCase::original, TextCase::upper, TextCase::title, TextCase::sentence})
    EXPECT_TRUE(TextCases::apply(c, {}, true).isEmpty());
}

TEST(TextCaseTest, NamesRoundTrip) {
  EXPECT_EQ(toString(TextCase::sentence), "sentence");
  EXPECT_EQ(textCaseFrom(u"title"), TextCase::title);
  EXPECT_EQ(textCaseFrom(u"lower"), std::nullopt);
}

}  // namespace
