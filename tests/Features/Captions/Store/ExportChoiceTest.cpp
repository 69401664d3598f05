/*
 * Checks both directions of the JSON form of an export choice: the text a default choice encodes
 * to, the round trip of a decoded one, and the objects the decoder refuses. Literals reach the
 * decoder through parse, and a refusal shows as an empty optional.
 */
#include "Features/Captions/Store/ExportChoice.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// Malformed text, or a root that is not an object, gives an empty object instead of an error.
QJsonObject parse(const char* text) { return QJsonDocument::fromJson(text).object(); }

TEST(ExportChoiceTest, DefaultIsVideoWithSrt) {
  EXPECT_EQ(ExportChoice{}, (ExportChoice{true, false, {SubtitleFormat::srt}}));
  // QJsonObject keeps its keys sorted, so the compact text can be compared as a whole.
  EXPECT_EQ(QJsonDocument(toJson(ExportChoice{})).toJson(QJsonDocument::Compact),
            R"({"formats":["srt"],"overlay":false,"video":true})");
}

TEST(ExportChoiceTest, RoundTripsTheFormatsInTheirOrder) {
  const auto choice = exportChoiceFromJson(parse(R"({"video":false,"overlay":true,"formats":["vtt","ass"]})"));
  ASSERT_TRUE(choice);
  EXPECT_EQ(*choice, (ExportChoice{false, true, {SubtitleFormat::vtt, SubtitleFormat::ass}}));
  const QJsonObject again = toJson(*choice);
  EXPECT_EQ(again.keys(), (QStringList{"formats", "overlay", "video"}));
  EXPECT_EQ(exportChoiceFromJson(again), choice);
}

TEST(ExportChoiceTest, IncompleteOrWrongJsonDoesNotDecode) {
  for (const char* json : {R"({"video":true,"formats":["srt"]})", R"({"video":true,"overlay":false})",
                           R"({"video":"yes","overlay":false,"formats":[]})", R"({"video":true,"overlay":false,"formats":"srt"})",
                           R"({"video":true,"overlay":false,"formats":["srt","doc"]})",
                           R"({"video":true,"overlay":false,"formats":[1]})"}) {
    SCOPED_TRACE(json);
    EXPECT_EQ(exportChoiceFromJson(parse(json)), std::nullopt);
  }
  // An empty format list decodes, while a missing one is refused above.
  EXPECT_EQ(exportChoiceFromJson(parse(R"({"video":true,"overlay":false,"formats":[]})")),
            (ExportChoice{true, false, {}}));
}

}
