#include "Core/JsonFields.h"
#include "Core/TranscriptionError.h"
#include "Core/TranscriptionOptions.h"
#include "Core/WhisperLanguage.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

TEST(TranscriptionOptionsTest, BothKeysAreWrittenAndRequired) {
  const TranscriptionOptions options{"ja", true};
  EXPECT_EQ(transcriptionOptionsFromJson(toJson(options)), options);
  EXPECT_EQ(QJsonDocument(toJson(TranscriptionOptions{})).toJson(QJsonDocument::Compact),
            R"({"language":"auto","translate":false})");
  for (const char* json : {R"({"language": "en"})", R"({"translate": false})", R"({"language": 1, "translate": false})",
                           R"({"language": "en", "translate": "no"})"}) {
    SCOPED_TRACE(json);
    EXPECT_THROW(transcriptionOptionsFromJson(QJsonDocument::fromJson(json).object()), JsonReadError);
  }
}

TEST(WhisperLanguageTest, TablesAndNames) {
  ASSERT_EQ(WhisperLanguage::all().size(), 100);
  EXPECT_EQ(WhisperLanguage::all().front(), (WhisperLanguage::Language{"en", "English"}));
  EXPECT_EQ(WhisperLanguage::all().back(), (WhisperLanguage::Language{"yue", "Cantonese"}));
  const auto& sorted = WhisperLanguage::sorted();
  ASSERT_EQ(sorted.size(), 100);
  EXPECT_EQ(sorted.front(), (WhisperLanguage::Language{"af", "Afrikaans"}));
  EXPECT_EQ(sorted.back(), (WhisperLanguage::Language{"yo", "Yoruba"}));
  for (qsizetype i = 1; i < sorted.size(); ++i) EXPECT_LT(sorted[i - 1].name, sorted[i].name);
  EXPECT_EQ(WhisperLanguage::name("ja"), "Japanese");
  EXPECT_EQ(WhisperLanguage::name("haw"), "Hawaiian");
  EXPECT_EQ(WhisperLanguage::name("auto"), "AUTO");
  EXPECT_TRUE(WhisperLanguage::unspaced().contains("yue"));
  EXPECT_FALSE(WhisperLanguage::unspaced().contains("ko"));
}

TEST(TranscriptionErrorTest, SentencesOfEveryCase) {
  struct Row {
    TranscriptionError kind;
    const char* sentence;
  } rows[] = {
      {TranscriptionError::failed, "whatever the run said"},
      {TranscriptionError::noAudio, "This file has no sound to transcribe."},
      {TranscriptionError::toolMissing, "Tessik is missing a file it needs. Reinstall the app."},
      {TranscriptionError::unreadable, "Tessik couldn't read the transcript. Try again."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sentence);
    const TranscriptionFailure failure(row.kind, "whatever the run said");
    EXPECT_EQ(failure.kind(), row.kind);
    EXPECT_EQ(failure.message(), row.sentence);
    EXPECT_STREQ(failure.what(), row.sentence);
  }
}
