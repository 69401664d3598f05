/*
 * Renders clips whose colours are known by position and checks where those colours land once the
 * file's own geometry has been applied. ffmpeg writes a lossless clip, the composition reader
 * turns its first frame into an RGB picture, and the tests compare sampled pixels with positions
 * worked out by hand. Display matrices are tried on four coloured quadrants, where a wrong turn or
 * mirror puts another colour under the sample point. Pixel aspect ratios are tried on a white bar,
 * whose edges move when the picture is widened. A clip that can't be made comes back as an empty
 * path, which the tests assert on before they decode.
 */
#include "Features/Captions/Media/PictureGeometry.h"

#include "Features/Captions/Media/CompositionVideoReader.h"
#include "Features/Captions/Media/MediaDecoder.h"
#include "Support/CompositionFixtures.h"
#include "Support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

extern "C" {
#include <libavutil/display.h>
}

#include <array>
#include <cmath>

namespace {

// The first picture of a clip as the composition shows it, whole or framed.
QImage firstPicture(const QString& file, std::optional<CompositionFraming> framing = std::nullopt,
                    CompositionVideoReader::Output output = CompositionVideoReader::Output::image) {
  // Opened here for the display size alone: the composition is built on the size the picture is
  // shown at, so a framing passed in is measured in display pixels, not coded ones.
  MediaDecoder decoder(file, AVMEDIA_TYPE_VIDEO);
  const CaptionMedia media = CompositionFixtures::media(file, true, false, QSizeF(decoder.displaySize()));
  CompositionVideoReader reader(CaptionComposition::make(media, {{0.0, 1.0}}, std::nullopt, framing), {}, output);
  CompositionFrame frame;
  EXPECT_TRUE(reader.next(frame));
  // A deep copy, so that the returned picture owns its pixels once the frame and the reader are
  // destroyed on return.
  if (output == CompositionVideoReader::Output::image) return frame.image.copy();
  // The encoder's picture, turned into RGB for looking at.
  VideoFrameScaler look(0, QRectF(0, 0, frame.yuv->width, frame.yuv->height), {frame.yuv->width, frame.yuv->height});
  return look.convert(frame.yuv.get()).copy();
}

// Four quadrants of a 64 x 48 picture: red, green / blue, white.
const std::array<QColor, 4> quadrantColours{QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
                                            QColor(255, 255, 255)};

// Quantiser 0 makes x264 lossless and 4:4:4 keeps a chroma sample for each pixel, so the quadrants
// stay flat right up to their edges. The path is empty when ffmpeg fails.
QString quadrants(const QString& folder) {
  const QString path = QDir(folder).filePath("quadrants.mp4");
  const bool ok = MediaFixtures::ffmpeg(
      {"-y", "-f", "lavfi", "-i",
       "color=c=red:s=64x48:r=30:d=1,drawbox=x=32:y=0:w=32:h=24:color=lime:t=fill,"
       "drawbox=x=0:y=24:w=32:h=24:color=blue:t=fill,drawbox=x=32:y=24:w=32:h=24:color=white:t=fill",
       "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv444p", path});
  return ok ? path : QString();
}

// A margin of 40 absorbs rounding between YUV and RGB yet can't confuse two quadrants, since any
// two of their colours differ by 255 in at least one channel.
bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

struct MatrixRow {
  const char* name;
  double angle;  // as av_display_rotation_set takes it: counter-clockwise degrees
  bool hflip;
  bool vflip;
};

// googletest finds this overload by argument lookup and prints the row's name in failures instead
// of its raw bytes.
void PrintTo(const MatrixRow& row, std::ostream* out) { *out << row.name; }

class DisplayMatrixTest : public testing::TestWithParam<MatrixRow> {};

// Each quadrant lands where the matrix itself sends it (x' = a x + c y,
// y' = b x + d y, y down), in preview and in the encoder's pictures.
TEST_P(DisplayMatrixTest, PictureStandsAsTheMatrixPlacesIt) {
  const MatrixRow& row = GetParam();
  QTemporaryDir dir;
  int32_t m[9];
  // The rotation must be set first because it overwrites the whole matrix. The flip then negates
  // terms of what is there, so it mirrors the picture after the turn, along the output's axes.
  av_display_rotation_set(m, row.angle);
  av_display_matrix_flip(m, row.hflip, row.vflip);
  const QString file =
      CompositionFixtures::withDisplayMatrix(quadrants(dir.path()), dir.filePath("turned.mp4"), m);
  ASSERT_FALSE(file.isEmpty());

  // These terms are 16.16 fixed point, so 65536 stands for 1.0.
  const double a = m[0] / 65536.0, b = m[1] / 65536.0, c = m[3] / 65536.0, d = m[4] / 65536.0;
  const auto map = [&](QPointF p) { return QPointF(a * p.x() + c * p.y(), b * p.x() + d * p.y()); };
  const double w = 64, h = 48;
  // The mapped corners may be negative, as the translation terms are left out; their bounding box
  // supplies the offset instead. For "Mirrored", x runs from -64 to 0, and the red quadrant's
  // centre (16, 12) maps to (-16, 12). Measured from the box's left edge that is 48, so red is
  // expected at (48, 12).
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (QPointF corner : {QPointF(0, 0), QPointF(w, 0), QPointF(0, h), QPointF(w, h)}) {
    const QPointF q = map(corner);
    minX = std::min(minX, q.x()), maxX = std::max(maxX, q.x()), minY = std::min(minY, q.y()), maxY = std::max(maxY, q.y());
  }
  for (auto output : {CompositionVideoReader::Output::image, CompositionVideoReader::Output::yuv}) {
    const QImage shown = firstPicture(file, std::nullopt, output);
    // A large b means that x feeds y', which is a quarter turn, so width and height change places.
    // In the other rows b is about 0.
    ASSERT_EQ(shown.size(), (std::abs(b) > 0.5 ? QSize(48, 64) : QSize(64, 48)));
    for (int q = 0; q < 4; ++q) {
      // The low bit of q picks the column and the high bit the row, matching the order of
      // quadrantColours.
      const QPointF centre = map(QPointF((q % 2 ? 0.75 : 0.25) * w, (q / 2 ? 0.75 : 0.25) * h));
      const QPoint at(int((centre.x() - minX) / (maxX - minX) * shown.width()),
                      int((centre.y() - minY) / (maxY - minY) * shown.height()));
      SCOPED_TRACE(testing::Message() << row.name << " quadrant " << q << " at " << at.x() << "," << at.y());
      EXPECT_TRUE(near(shown.pixelColor(at), quadrantColours[q])) << shown.pixelColor(at).name().toStdString();
    }
  }
}

// Some rows reach one placement by different routes: a half turn with a mirror equals "Upside",
// and "TurnedUpside" equals "OtherWayMirrored". Names must be unique and free of spaces, as they
// become part of the test names.
INSTANTIATE_TEST_SUITE_P(Matrices, DisplayMatrixTest,
                         testing::Values(MatrixRow{"Mirrored", 0, true, false}, MatrixRow{"Upside", 0, false, true},
                                         MatrixRow{"Turned", -90, false, false},
                                         MatrixRow{"TurnedMirrored", -90, true, false},
                                         MatrixRow{"OtherWayMirrored", 90, true, false},
                                         MatrixRow{"HalfTurnMirrored", 180, true, false},
                                         MatrixRow{"TurnedUpside", -90, false, true}),
                         [](const testing::TestParamInfo<MatrixRow>& info) { return std::string(info.param.name); });

TEST(PictureGeometryTest, AMalformedMatrixLeavesThePictureAsDecoded) {
  QTemporaryDir dir;
  // The first matrix shears, since b is about 0.46 while c is 0, so no quarter turn or mirror
  // describes it. The second collapses every point to the origin.
  const int32_t skewed[9] = {65536, 30000, 0, 0, 65536, 0, 0, 0, 1 << 30};
  const int32_t empty[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const int32_t* m : {skewed, empty}) {
    const QString file = CompositionFixtures::withDisplayMatrix(quadrants(dir.path()), dir.filePath("odd.mp4"), m);
    ASSERT_FALSE(file.isEmpty());
    MediaDecoder decoder(file, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(decoder.geometry(), PictureGeometry{});
    // Pixel (8, 8) lies in the red quadrant if nothing was moved; a mirror would put green there
    // and a half turn white.
    EXPECT_TRUE(near(firstPicture(file).pixelColor(8, 8), quadrantColours[0]));
  }
}

// A 720 x 576 picture, black with a white bar at coded columns 315 to 405.
QString anamorphic(const QString& folder, const QString& name, const QString& sar) {
  const QString path = QDir(folder).filePath(name + ".mp4");
  // setsar changes the aspect tag and leaves the coded picture at 720 x 576, so any widening the
  // test sees was done while reading.
  const bool ok = MediaFixtures::ffmpeg(
      {"-y", "-f", "lavfi", "-i", "color=c=black:s=720x576:r=25:d=1,drawbox=x=315:y=0:w=90:h=576:color=white:t=fill,setsar=" + sar,
       "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", path});
  return ok ? path : QString();
}

TEST(PictureGeometryTest, NonSquarePixelsAreShownAtTheirDisplaySize) {
  QTemporaryDir dir;
  // The height stays and the width takes the aspect: 720 * 64 / 45 = 1024 and 720 * 16 / 15 = 768.
  // An aspect of 1000 is expected to be ignored, which leaves the coded size.
  const struct {
    const char* name;
    QString sar;
    QSize display;
  } rows[] = {{"Pal wide", "64/45", {1024, 576}}, {"Pal", "16/15", {768, 576}},
              {"Square", "1", {720, 576}},       {"Absurd", "1000", {720, 576}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QString file = anamorphic(dir.path(), row.name, row.sar);
    ASSERT_FALSE(file.isEmpty());
    MediaDecoder decoder(file, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(decoder.displaySize(), row.display);
    const QImage whole = firstPicture(file);
    EXPECT_EQ(whole.size(), row.display);

    // A vertical (9:16) frame out of the middle, chosen on the display size:
    // the bar (display 315..405 of 720 scaled by the aspect) sits where the
    // display size says, not where the coded one would put it.
    const double W = row.display.width(), H = row.display.height();
    // 576 * 9 / 16 = 324, so the crop is as large as the output and is neither stretched nor
    // shrunk.
    const double cropWidth = H * 9 / 16;
    const CompositionFraming framing{QRectF((W - cropWidth) / 2, 0, cropWidth, H), QSize(324, 576)};
    const QImage framed = firstPicture(file, framing);
    ASSERT_EQ(framed.size(), QSize(324, 576));
    const double scale = W / 720;
    // Edges of the bar as fractions of the crop. For "Pal wide" the scale is 1.422, the bar spans
    // 448 to 576 and the crop starts at 350, which gives about 0.30 and 0.70. With square pixels
    // they are about 0.36 and 0.64.
    const double left = (315 * scale - (W - cropWidth) / 2) / cropWidth, right = (405 * scale - (W - cropWidth) / 2) / cropWidth;
    // Samples stand 0.04 * 324, about 13 pixels, to either side of each edge, clear of the blur
    // that scaling leaves there.
    for (double f : {left - 0.04, right + 0.04}) EXPECT_LT(qGray(framed.pixel(int(f * 324), 288)), 60) << f;
    for (double f : {left + 0.04, right - 0.04}) EXPECT_GT(qGray(framed.pixel(int(f * 324), 288)), 200) << f;
  }
}

}  // namespace
