/*
 * Tests the JSON form of a caption word: which keys are written, what survives a round trip and
 * what is refused. Reading fails with JsonReadError and writing with JsonWriteError. Optional
 * markers appear only once set, and text is brought to composed form on reading.
 */
#include "Features/Captions/Engine/CaptionWord.h"

#include "Core/JsonFields.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <limits>

namespace {

// Text that does not parse yields an empty object, not an error, so a sample must be valid JSON to
// reach the field it targets.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(CaptionWordTest, PlainWordWritesOnlyFourKeysWithUpperCaseId) {
  CaptionWord w;
  w.text = QStringLiteral("Hello,");
  w.start = 1.25;
  w.end = 1.5;
  const QJsonObject o = toJson(w);
  EXPECT_EQ(o.keys(), (QStringList{"end", "id", "start", "text"}));
  EXPECT_EQ(o["id"].toString(), o["id"].toString().toUpper());
  // 32 hex digits and four hyphens, without braces.
  EXPECT_EQ(o["id"].toString().size(), 36);
}

TEST(CaptionWordTest, MarkersRoundTripAndGluedFalseIsWritten) {
  CaptionWord w;
  w.text = QStringLiteral("は");
  w.start = 0.1;
  // The double next to 0.3, so writing fewer digits would break the equality below.
  w.end = 0.30000000000000004;
  w.breakAfter = CaptionWord::Break::join;
  w.glued = false;
  w.place = CaptionPlace{0.25, 0.8};
  const QJsonObject o = toJson(w);
  EXPECT_EQ(o["glued"], QJsonValue(false));
  EXPECT_EQ(o["breakAfter"].toString(), "join");
  const QByteArray text = QJsonDocument(o).toJson();
  EXPECT_EQ(captionWordFromJson(QJsonDocument::fromJson(text).object()), w);
}

TEST(CaptionWordTest, DecodingRefusesMissingFieldsAndUnknownBreak) {
  // Each sample has one defect, including a number given as a string and a place without y.
  const char* bad[] = {
      R"({"text":"a","start":0,"end":1})",
      R"({"id":"9F1D2C4E-1111-4A4B-8C8C-0123456789AB","start":0,"end":1})",
      R"({"id":"9F1D2C4E-1111-4A4B-8C8C-0123456789AB","text":"a","end":1})",
      R"({"id":"9F1D2C4E-1111-4A4B-8C8C-0123456789AB","text":"a","start":0})",
      R"({"id":"9F1D2C4E-1111-4A4B-8C8C-0123456789AB","text":"a","start":0,"end":1,"breakAfter":"never"})",
      R"({"id":"not-a-uuid","text":"a","start":0,"end":1})",
      R"({"id":"9F1D2C4E-1111-4A4B-8C8C-0123456789AB","text":"a","start":"0","end":1})",
      R"({"id":"9F1D2C4E-1111-4A4B-8C8C-0123456789AB","text":"a","start":0,"end":1,"place":{"x":0.5}})",
  };
  for (const char* json : bad) {
    SCOPED_TRACE(json);
    EXPECT_THROW(captionWordFromJson(parse(json)), JsonReadError);
  }
}

TEST(CaptionWordTest, DecodedTextIsComposedAndEqualsEquivalentText) {
  const CaptionWord w = captionWordFromJson(
      parse("{\"id\":\"9f1d2c4e-1111-4a4b-8c8c-0123456789ab\",\"text\":\"cafe\\u0301\",\"start\":0,\"end\":1}"));
  EXPECT_EQ(w.text, QStringLiteral("caf\u00E9"));
  CaptionWord decomposed = w;
  decomposed.text = QStringLiteral("cafe\u0301");
  // The strings differ in code units, so this holds only because word equality treats composed and
  // decomposed text alike.
  EXPECT_EQ(decomposed, w);
}

TEST(CaptionWordTest, TimeThatJsonCannotHoldIsNotWritten) {
  CaptionWord w;
  // JSON has no NaN, so the writer must throw instead of storing something that cannot be read
  // back.
  w.end = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(toJson(w), JsonWriteError);
}

}  // namespace
