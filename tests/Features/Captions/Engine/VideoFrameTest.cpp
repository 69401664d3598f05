/*
 * Checks which part of a source picture a frame setting selects, how large the output becomes, and
 * how the setting is stored as JSON. The framing cases run as one parameterized test that compares
 * crop and output size; a separate test covers the round trip, refused input and defaults.
 */
#include "Features/Captions/Engine/VideoFrame.h"

#include "Core/JsonFields.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

struct FramingCase {
  const char* name;
  QSizeF source;
  // Values left out of a row take the defaults: zoom 1 and centre 0.5, 0.5.
  VideoFrame frame;
  // In source pixels, and may be fractional.
  QRectF crop;
  QSizeF output;
};

class VideoFrameTest : public testing::TestWithParam<FramingCase> {};

TEST_P(VideoFrameTest, CropsAndSizesTheOutput) {
  const FramingCase& c = GetParam();
  const QRectF crop = c.frame.cropIn(c.source);
  EXPECT_NEAR(crop.x(), c.crop.x(), 1e-9);
  EXPECT_NEAR(crop.y(), c.crop.y(), 1e-9);
  EXPECT_NEAR(crop.width(), c.crop.width(), 1e-9);
  EXPECT_NEAR(crop.height(), c.crop.height(), 1e-9);
  // Compared exactly, unlike the crop, because output sizes are whole pixels.
  EXPECT_EQ(c.frame.outputFor(c.source), c.output);
}

using S = FrameShape;

// For HdVertical the full height gives a width of 1080 * 9 / 16 = 607.5, centred at x = (1920 -
// 607.5) / 2 = 656.25. A centre of 0.95 would put the left edge at 1520.25, so it is pushed back
// to 1920 - 607.5 = 1312.5. Zoom is held between 1 and 4, so 6 gives a crop 480 wide. An empty or
// negative source comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Framing, VideoFrameTest,
    testing::Values(
        FramingCase{"HdVertical", {1920, 1080}, {S::vertical}, {656.25, 0, 607.5, 1080}, {1080, 1920}},
        FramingCase{"HdSquare", {1920, 1080}, {S::square}, {420, 0, 1080, 1080}, {1080, 1080}},
        FramingCase{"HdPortrait", {1920, 1080}, {S::portrait}, {528, 0, 864, 1080}, {1080, 1350}},
        FramingCase{"SmallVerticalNeverEnlargedPastSource", {1280, 720}, {S::vertical}, {437.5, 0, 405, 720},
                    {720, 1280}},
        FramingCase{"UhdVerticalRoundsToEven", {3840, 2160}, {S::vertical}, {1312.5, 0, 1215, 2160}, {1214, 2160}},
        FramingCase{"OriginalZoomTwo", {1920, 1080}, {S::original, 2}, {480, 270, 960, 540}, {1920, 1080}},
        FramingCase{"TallToLandscape", {1080, 1920}, {S::landscape}, {0, 656.25, 1080, 607.5}, {1920, 1080}},
        FramingCase{"OddOriginalKept", {1279, 719}, {S::original}, {0, 0, 1279, 719}, {1279, 719}},
        FramingCase{"CentreAtEdgePushedIn", {1920, 1080}, {S::vertical, 1, 0.0}, {0, 0, 607.5, 1080}, {1080, 1920}},
        FramingCase{"CentreNearRightTouchesEdge", {1920, 1080}, {S::vertical, 1, 0.95}, {1312.5, 0, 607.5, 1080},
                    {1080, 1920}},
        FramingCase{"ZoomBelowOneActsAsOne", {1920, 1080}, {S::original, 0.5}, {0, 0, 1920, 1080}, {1920, 1080}},
        FramingCase{"ZoomAboveFourActsAsFour", {1920, 1080}, {S::original, 6}, {720, 405, 480, 270}, {1920, 1080}},
        FramingCase{"EmptySource", {0, 0}, {S::vertical}, {0, 0, 0, 0}, {0, 0}},
        FramingCase{"NegativeSource", {-4, 10}, {S::square}, {0, 0, -4, 10}, {-4, 10}}),
    [](const testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST(VideoFrameJsonTest, RoundTripsAndRefusesUnknownShapeOrMissingKey) {
  const VideoFrame frame{FrameShape::portrait, 1.5, 0.25, 0.75};
  const QJsonObject o = toJson(frame);
  EXPECT_EQ(o.keys(), (QStringList{"shape", "x", "y", "zoom"}));
  EXPECT_EQ(videoFrameFromJson(o), frame);
  // An unknown shape, a missing y and a missing shape: no key falls back to its default.
  for (const char* bad : {R"({"shape":"wide","zoom":1,"x":0.5,"y":0.5})", R"({"shape":"square","zoom":1,"x":0.5})",
                          R"({"zoom":1,"x":0.5,"y":0.5})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(videoFrameFromJson(QJsonDocument::fromJson(bad).object()), JsonReadError);
  }
  EXPECT_EQ(label(FrameShape::vertical), "9:16");
  EXPECT_EQ(VideoFrame(), (VideoFrame{FrameShape::original, 1, 0.5, 0.5}));
}

}  // namespace
