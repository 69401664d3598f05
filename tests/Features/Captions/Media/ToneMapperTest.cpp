/*
 * Checks that HDR clips come out in the SDR colours a BT.709 viewer expects, in the preview image,
 * in the pictures made for the encoder and in an exported file. Each clip holds a grey patch on
 * the left and a coloured one on the right, sampled at (12, 24) and (52, 24). The reader's
 * pictures are compared directly, while the export is decoded by the separate ffmpeg program, so a
 * mistake shared by this code's encoding and decoding can't cancel itself out. The last test
 * loosens the demand: with incomplete or contradictory tags a picture of the right size must still
 * appear.
 */
#include "Features/Captions/Media/ToneMapper.h"

#include "Features/Captions/Export/CaptionExporter.h"
#include "Features/Captions/Media/CompositionVideoReader.h"
#include "Features/Captions/Media/MediaDecoder.h"
#include "Support/CompositionFixtures.h"
#include "Support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// The clips' two patches as an SDR BT.709 picture shows them.
const QColor grey(128, 128, 128), colour(192, 48, 32);
// Shown without tone mapping (the BT.2020 matrix read as BT.709 colours) the
// HLG grey reads 83 and the colour (112, 54, 30): far outside this.
constexpr int tolerance = 10;

// The limit is inclusive and holds for each channel alone: grey passes from 118 to 138, while the
// unmapped 83 misses by 35.
bool close(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Preview and export tests both start from this composition, so they differ in the output path and
// not in the input.
CaptionComposition compositionOf(const QString& file) {
  MediaDecoder decoder(file, AVMEDIA_TYPE_VIDEO);
  return CaptionComposition::make(CompositionFixtures::media(file, true, false, QSizeF(decoder.displaySize()), 25),
                                  {{0.0, 1.0}});
}

QImage shown(const QString& file, CompositionVideoReader::Output output) {
  CompositionVideoReader reader(compositionOf(file), {}, output);
  CompositionFrame frame;
  EXPECT_TRUE(reader.next(frame));
  if (output == CompositionVideoReader::Output::image) return frame.image.copy();
  // The rectangle covers the whole frame and the target has the same size, so this step converts
  // colours without scaling or cropping. The result is copied because the scaler is destroyed on
  // return.
  VideoFrameScaler look(0, QRectF(0, 0, frame.yuv->width, frame.yuv->height), {frame.yuv->width, frame.yuv->height});
  return look.convert(frame.yuv.get()).copy();
}

// The first frame of a file as ffmpeg decodes it to RGB (BT.709 tags read as they are).
QImage decodedByFfmpeg(const QString& file, QSize size) {
  // The input matrix is named in the filter, so these colours don't depend on the file's matrix
  // tag, which the export test checks by itself.
  QProcess p;
  p.start(TESSIK_REAL_FFMPEG, {"-v", "error", "-i", file, "-frames:v", "1", "-vf", "scale=in_color_matrix=bt709,format=rgb24",
                               "-f", "rawvideo", "-"});
  // The result of the wait isn't looked at: a failed or late run shows up below as too few bytes.
  p.waitForFinished(60000);
  const QByteArray bytes = p.readAllStandardOutput();
  // rgb24 takes three bytes a pixel with no padding between rows, so 64 x 48 needs 9216 bytes.
  // With fewer, the null image makes the caller's assertion fail.
  if (bytes.size() < size.width() * size.height() * 3) return {};
  // QImage merely wraps the buffer here. The row length is given because QImage otherwise assumes
  // rows padded to four bytes, and the copy must be made before the byte array goes away.
  return QImage(reinterpret_cast<const uchar*>(bytes.constData()), size.width(), size.height(), size.width() * 3,
                QImage::Format_RGB888)
      .copy();
}

// googletest builds a new fixture for each test and parameter, so the repeated file name "hdr"
// lands in a different folder each time.
class HdrClipTest : public testing::TestWithParam<const char*> {
protected:
  QTemporaryDir dir;
};

TEST_P(HdrClipTest, ShowsTheSdrColoursInPreviewAndForTheEncoder) {
  const QString file = CompositionFixtures::hdrClip(dir.path(), "hdr", GetParam());
  ASSERT_FALSE(file.isEmpty());
  for (auto output : {CompositionVideoReader::Output::image, CompositionVideoReader::Output::yuv}) {
    SCOPED_TRACE(output == CompositionVideoReader::Output::image ? "image" : "yuv");
    const QImage picture = shown(file, output);
    ASSERT_EQ(picture.size(), QSize(64, 48));
    EXPECT_TRUE(close(picture.pixelColor(12, 24), grey)) << picture.pixelColor(12, 24).name().toStdString();
    EXPECT_TRUE(close(picture.pixelColor(52, 24), colour)) << picture.pixelColor(52, 24).name().toStdString();
  }
}

// The exported file says BT.709 and holds the SDR colours under that tag.
TEST_P(HdrClipTest, ExportIsTaggedAndColouredAsBt709) {
  const QString file = CompositionFixtures::hdrClip(dir.path(), "hdr", GetParam());
  ASSERT_FALSE(file.isEmpty());
  const QString out = dir.filePath("burned.mp4");
  CaptionExporter::encode(out, compositionOf(file), {}, VideoContainer::mp4, VideoCodec::h264, 4'000'000, 0, 1.0, {});
  const QJsonObject video = QJsonDocument::fromJson(MediaFixtures::probe(out)).object().value("streams").toArray()[0].toObject();
  // The three tags are separate fields, and a player needs all of them to read the colours
  // properly, so each is checked.
  EXPECT_EQ(video.value("color_primaries").toString(), "bt709");
  EXPECT_EQ(video.value("color_transfer").toString(), "bt709");
  EXPECT_EQ(video.value("color_space").toString(), "bt709");
  const QImage picture = decodedByFfmpeg(out, {64, 48});
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(close(picture.pixelColor(12, 24), grey)) << picture.pixelColor(12, 24).name().toStdString();
  EXPECT_TRUE(close(picture.pixelColor(52, 24), colour)) << picture.pixelColor(52, 24).name().toStdString();
}

// These are ffmpeg's names for the HLG and PQ transfer curves. They contain hyphens, which test
// names may not, so the first letter selects a plain name.
INSTANTIATE_TEST_SUITE_P(Transfers, HdrClipTest, testing::Values("arib-std-b67", "smpte2084"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[0] == 'a' ? "Hlg" : "Pq");
                         });

// Tags left open or at odds with each other never stop the picture: it is
// converted as well as they allow, else read as untagged.
TEST(ToneMapperTest, OpenOrOddTagsStillGiveAPicture) {
  QTemporaryDir dir;
  const struct {
    const char* name;
    QStringList tags;
    bool sdrColours;  // the conversion can still be made from what the tags say
  } rows[] = {
      {"transfer only", {"-color_trc", "arib-std-b67"}, true},
      {"odd matrix", {"-color_trc", "smpte2084", "-color_primaries", "bt2020", "-colorspace", "ycgco"}, false},
      {"primaries of film", {"-color_trc", "arib-std-b67", "-color_primaries", "film", "-colorspace", "bt2020nc"}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row asks for the same HLG clip and varies the tags alone, so a difference between rows
    // comes from how the tags are read.
    const QString file = CompositionFixtures::hdrClip(dir.path(), row.name, "arib-std-b67", row.tags);
    ASSERT_FALSE(file.isEmpty());
    for (auto output : {CompositionVideoReader::Output::image, CompositionVideoReader::Output::yuv}) {
      const QImage picture = shown(file, output);
      ASSERT_EQ(picture.size(), QSize(64, 48));
      // The other rows promise a picture but no particular colours. Grey alone is compared because
      // it has neutral chroma and so hardly depends on which matrix or primaries are assumed for
      // the missing tags; the coloured patch would.
      if (row.sdrColours) {
        EXPECT_TRUE(close(picture.pixelColor(12, 24), grey)) << picture.pixelColor(12, 24).name().toStdString();
      }
    }
  }
}

}  // namespace
