#include "Features/Captions/Export/VideoExportOptions.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <limits>

namespace {

// Qt answers malformed text, and a document whose top level is an array, with an empty object. The
// "[]" row relies on this, and a typing slip in a row that expects nullopt would look the same as
// a real refusal.
QJsonObject parse(const char* text) { return QJsonDocument::fromJson(text).object(); }

struct DecodeRow {
  const char* json;
  std::optional<VideoExportOptions> expected;
};

class VideoExportOptionsDecodeTest : public testing::TestWithParam<DecodeRow> {};

TEST_P(VideoExportOptionsDecodeTest, DecodesOnlyCompleteWellTypedOptions) {
  EXPECT_EQ(videoExportOptionsFromJson(parse(GetParam().json)), GetParam().expected) << GetParam().json;
}

// Shared by the first decode row and the encode test, so both directions are held to one value.
// 12.5 is exact in binary, which lets the comparisons use plain equality.
const VideoExportOptions movHevcSize{VideoContainer::mov, VideoCodec::hevc, ExportQuality::size, 12.5, true};

INSTANTIATE_TEST_SUITE_P(
    Rows, VideoExportOptionsDecodeTest,
    testing::Values(
        DecodeRow{R"({"container":"mov","codec":"hevc","quality":"size","megabytes":12.5,"cleanVoice":true})", movHevcSize},
        DecodeRow{R"({"container":"mp4","codec":"h264","quality":"best","megabytes":50,"cleanVoice":false,"extra":1})",
                  VideoExportOptions{VideoContainer::mp4, VideoCodec::h264, ExportQuality::best, 50, false}},
        DecodeRow{R"({"container":"mov","codec":"hevc","quality":"size","megabytes":12.5})", std::nullopt},
        DecodeRow{R"({"container":"mov","codec":"hevc","quality":"huge","megabytes":12.5,"cleanVoice":true})", std::nullopt},
        DecodeRow{R"({"container":"MOV","codec":"hevc","quality":"size","megabytes":12.5,"cleanVoice":true})", std::nullopt},
        DecodeRow{R"({"container":"mov","codec":"av1","quality":"size","megabytes":12.5,"cleanVoice":true})", std::nullopt},
        DecodeRow{R"({"container":"mov","codec":"hevc","quality":"size","megabytes":"12.5","cleanVoice":true})", std::nullopt},
        DecodeRow{R"({"container":"mov","codec":"hevc","quality":"size","megabytes":12.5,"cleanVoice":1})", std::nullopt},
        DecodeRow{R"({"container":"mov","codec":"hevc","quality":"size","megabytes":0,"cleanVoice":true})", std::nullopt},
        DecodeRow{R"({"container":"mov","codec":"hevc","quality":"size","megabytes":-4,"cleanVoice":true})", std::nullopt},
        DecodeRow{R"({"container":"mov","codec":"hevc","quality":"size","megabytes":null,"cleanVoice":true})", std::nullopt},
        DecodeRow{R"([])", std::nullopt}));

TEST(VideoExportOptionsTest, EncodesExactlyTheFiveKeysAndDecodesBack) {
  const QJsonObject json = toJson(movHevcSize);
  // QJsonObject keeps its keys sorted, so the expected list is alphabetical and not in the order
  // of the struct's fields. Comparing the whole list also catches an extra key.
  EXPECT_EQ(json.keys(), (QStringList{"cleanVoice", "codec", "container", "megabytes", "quality"}));
  EXPECT_EQ(json.value("container").toString(), "mov");
  EXPECT_EQ(json.value("quality").toString(), "size");
  EXPECT_EQ(json.value("megabytes").toDouble(), 12.5);
  EXPECT_EQ(videoExportOptionsFromJson(json), movHevcSize);
}

TEST(VideoExportOptionsTest, DefaultsAreMp4H264BalancedFiftyWithoutCleanVoice) {
  EXPECT_EQ(VideoExportOptions{},
            (VideoExportOptions{VideoContainer::mp4, VideoCodec::h264, ExportQuality::balanced, 50, false}));
}

TEST(VideoExportOptionsTest, UnusableMegabytesAreNeverStored) {
  for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 0.0, -1.0}) {
    SCOPED_TRACE(bad);
    VideoExportOptions options;
    options.quality = ExportQuality::size;
    options.megabytes = bad;
    const QJsonObject json = toJson(options);
    // The stored value falls back to 50, the same number a default VideoExportOptions holds; with
    // -1.0, for instance, the object carries 50 and not -1.
    EXPECT_EQ(json.value("megabytes").toDouble(), 50.0);
    // Going through text matters here: Qt writes infinity and NaN as null, and the decoder refuses
    // a null size. Checking the object in memory alone would not show that loss.
    EXPECT_TRUE(videoExportOptionsFromJson(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object()));
  }
}

TEST(VideoExportOptionsTest, RawNamesRoundTripAndUnknownNamesGiveNothing) {
  for (ExportQuality q : {ExportQuality::best, ExportQuality::balanced, ExportQuality::small, ExportQuality::size})
    EXPECT_EQ(exportQualityFrom(toString(q)), q);
  EXPECT_EQ(videoContainerFrom(u"mkv"), std::nullopt);
  EXPECT_EQ(videoCodecFrom(u""), std::nullopt);
  // Names are matched with case: "best" decodes in the table above, "Best" does not.
  EXPECT_EQ(exportQualityFrom(u"Best"), std::nullopt);
}

}
