#include "Features/Captions/Media/MediaDecoder.h"

#include "Support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The md5 of each frame's planes, packed row after row as ffmpeg's framemd5 hashes them.
QStringList decodedHashes(const QString& path) {
  MediaDecoder decoder(path, AVMEDIA_TYPE_VIDEO);
  LibAv::Frame frame = LibAv::makeFrame();
  QStringList hashes;
  while (decoder.next(frame.get())) {
    EXPECT_EQ(frame->format, AV_PIX_FMT_YUV420P);
    QCryptographicHash md5(QCryptographicHash::Md5);
    for (int p = 0; p < 3; ++p) {
      const int width = p ? (frame->width + 1) / 2 : frame->width, rows = p ? (frame->height + 1) / 2 : frame->height;
      for (int y = 0; y < rows; ++y)
        md5.addData(QByteArrayView(frame->data[p] + std::ptrdiff_t(y) * frame->linesize[p], width));
    }
    hashes << QString::fromLatin1(md5.result().toHex());
  }
  return hashes;
}

QStringList ffmpegHashes(const QString& path) {
  QProcess ffmpeg;
  ffmpeg.start(TESSIK_REAL_FFMPEG, {"-v", "error", "-i", path, "-map", "0:v", "-f", "framemd5", "-"});
  EXPECT_TRUE(ffmpeg.waitForFinished(60000));
  QStringList hashes;
  for (const QByteArray& line : ffmpeg.readAllStandardOutput().split('\n'))
    if (!line.isEmpty() && !line.startsWith('#')) hashes << QString::fromLatin1(line.split(',').last().trimmed());
  return hashes;
}

// Decoding on libav's threads gives the very pictures, in the very order, that
// the ffmpeg program decodes: what an export burns captions into.
TEST(MediaDecoderTest, DecodesTheFramesTheFfmpegProgramDecodes) {
  QTemporaryDir dir;
  for (const char* codec : {"libx264", "mpeg4"}) {
    SCOPED_TRACE(codec);
    MediaFixtures::Video o;
    o.seconds = 3;
    o.sound = false;
    o.videoCodec = codec;
    const QString clip = MediaFixtures::video(dir.path(), codec, o);
    ASSERT_FALSE(clip.isEmpty());
    const QStringList expected = ffmpegHashes(clip);
    ASSERT_EQ(expected.size(), 90);
    EXPECT_EQ(decodedHashes(clip), expected);
  }
}

}
