/*
 * Generates test clips with ffmpeg whose pixels tell which frame they belong to, how the picture
 * is turned or which colours it holds, and reads those values back from decoded images. Writers
 * and readers share lumaStep, so frameNumber() undoes numberedClip() and countedFrame() undoes
 * countedClip(). Clips with a rotation take two passes, an encode and a stream copy that adds the
 * rotation. The last function copies a clip's packets through libavformat to attach any display
 * matrix. A function that cannot make its file fails the test and returns an empty path.
 */
#include "Support/CompositionFixtures.h"

#include "Support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
}

namespace CompositionFixtures {

namespace {

// Limited-range luma 16 + 3 N keeps frame numbers up to 73 apart after RGB conversion.
constexpr int lumaStep = 3;

QString write(const QString& folder, const QString& name, const QString& filter, int rotation) {
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(name + QStringLiteral(".mp4"));
  // Without a rotation the encode writes the final file; otherwise it writes an intermediate one
  // that the second pass reads.
  const QString plain = rotation ? QDir(folder).filePath(name + QStringLiteral(".plain.mp4")) : path;
  QString error;
  // With 8-bit video, -qp 0 makes x264 lossless, so the luma values that carry the numbers
  // survive. -g 12 puts at most 12 frames between key frames.
  if (!MediaFixtures::ffmpeg({"-f", "lavfi", "-i", filter, "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0",
                              "-pix_fmt", "yuv420p", "-g", "12", plain},
                             &error)) {
    ADD_FAILURE() << "ffmpeg could not make " << plain.toStdString() << ": " << error.toStdString();
    return {};
  }
  if (!rotation) return path;
  if (!MediaFixtures::ffmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", QStringLiteral("rotate=%1").arg(rotation), path},
                             &error)) {
    ADD_FAILURE() << "ffmpeg could not rotate " << plain.toStdString() << ": " << error.toStdString();
    return {};
  }
  QFile::remove(plain);
  return path;
}

}

CaptionMedia media(const QString& file, bool hasVideo, bool hasAudio, QSizeF size, double frameRate) {
  CaptionMedia m;
  m.source = m.playable = file;
  // Always one second, whatever the file holds; a test with a longer clip has to set its own
  // duration.
  m.duration = 1;
  m.hasVideo = hasVideo;
  m.hasAudio = hasAudio;
  m.size = size;
  m.frameRate = frameRate;
  return m;
}

// Frame N is a flat grey of luma 16 + 3 N, so frame 10 has 46 and frame 73 reaches 235, the top of
// limited range. At 30 frames a second that allows 74 frames, a little under 2.5 s.
QString numberedClip(const QString& folder, const QString& name, double seconds, int fps, int width, int height,
                     int rotation) {
  const QString filter = QStringLiteral("color=c=black:s=%1x%2:r=%3:d=%4,format=yuv420p,geq=lum='16+%5*N':cb=128:cr=128")
                             .arg(width).arg(height).arg(fps).arg(seconds, 0, 'f', 3).arg(lumaStep);
  return write(folder, name, filter, rotation);
}

// Undoes the expansion from limited to full range. Frame 10 has luma 46, which shows as grey 35;
// 35 * 219 / 255 is 30.06, and divided by 3 it rounds to 10. Red alone is enough because the
// picture is grey.
int frameNumber(const QImage& image) {
  const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
  const double luma = 16.0 + c.red() * 219.0 / 255.0;
  return int(std::lround((luma - 16.0) / lumaStep));
}

// The stored picture is white on its left half and black on its right, so a decoded frame shows
// which way it was turned. The commas inside the expression are escaped, as a bare one would end
// the filter.
QString halvesClip(const QString& folder, const QString& name, int rotation) {
  const QString filter =
      QStringLiteral("color=c=black:s=64x32:r=30:d=1,format=yuv420p,geq=lum='if(lt(X\\,W/2)\\,235\\,16)':cb=128:cr=128");
  return write(folder, name, filter, rotation);
}

QString countedClip(const QString& folder, const QString& name, const CountedClip& o) {
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(name + QStringLiteral(".mp4"));
  // A quarter turn swaps the sides, so the coded size is swapped beforehand and the displayed
  // picture comes out as o.width by o.height.
  const int coded = o.rotation % 180 ? 1 : 0;
  const int w = coded ? o.height : o.width, h = coded ? o.width : o.height;
  // The upright picture's halves, turned back by the rotation the container will ask for.
  QString half;
  switch (o.rotation) {
  case 90: half = QStringLiteral("lt(Y\\,H/2)"); break;
  case 180: half = QStringLiteral("gte(X\\,W/2)"); break;
  case 270: half = QStringLiteral("gte(Y\\,H/2)"); break;
  default: half = QStringLiteral("lt(X\\,W/2)"); break;
  }
  // The chosen half holds N mod 64 and the other half N / 64, which counts far beyond the 73 of a
  // single grey. Frame 200 is 3 * 64 + 8, so the halves have luma 16 + 24 = 40 and 16 + 9 = 25.
  const QString filter =
      QStringLiteral("color=c=black:s=%1x%2:r=%3:d=%4,format=yuv420p,geq=lum='if(%5\\,16+%6*mod(N\\,64)\\,16+%6*floor(N/64))':cb=128:cr=128")
          .arg(w).arg(h).arg(o.fps).arg(o.seconds, 0, 'f', 3).arg(half).arg(lumaStep);
  QStringList args{"-f", "lavfi", "-i", filter};
  // Options apply to the next file named, so the tone's input has to be added before the encoder
  // options and the output path.
  if (o.tone > 0)
    args << "-f" << "lavfi" << "-i"
         << QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2").arg(o.tone).arg(o.seconds, 0, 'f', 3);
  args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-qp" << "0" << "-pix_fmt" << "yuv420p" << "-g" << QString::number(o.keyInterval);
  if (o.tone > 0) args << "-c:a" << "aac" << "-b:a" << "192k";
  // The display matrix is written by a stream copy; an encode drops it.
  const QString plain = o.rotation ? QDir(folder).filePath(name + QStringLiteral(".plain.mp4")) : path;
  args << plain;
  QString error;
  // The second pass runs only if the encode succeeded and there is a rotation. -map 0 carries over
  // every stream, the tone included.
  if (!MediaFixtures::ffmpeg(args, &error) ||
      (o.rotation && !MediaFixtures::ffmpeg({"-i", plain, "-map", "0", "-c", "copy", "-metadata:s:v:0",
                                             QStringLiteral("rotate=%1").arg(o.rotation), path},
                                            &error))) {
    ADD_FAILURE() << "ffmpeg could not make " << path.toStdString() << ": " << error.toStdString();
    return {};
  }
  if (o.rotation) QFile::remove(plain);
  return path;
}

int countedFrame(const QImage& image) {
  if (image.isNull()) return -1;
  auto digit = [&](int x) {
    const QColor c = image.pixelColor(x, image.height() / 2);
    const double luma = 16.0 + c.red() * 219.0 / 255.0;
    return int(std::lround((luma - 16.0) / lumaStep));
  };
  // A quarter and three quarters of the width are the middles of the two halves, away from the
  // seam between them. Readings of 8 and 3 give 3 * 64 + 8 = 200. A low part above 63 cannot come
  // from a counted clip and gives -1.
  const int low = digit(image.width() / 4), high = digit(image.width() * 3 / 4);
  return low < 0 || low > 63 || high < 0 ? -1 : high * 64 + low;
}

// QRect's bottom and right are the last row and column inside it, hence <= in both loops. The area
// must lie within the image; an empty one gives 0.
double meanGrey(const QImage& image, const QRect& area) {
  double sum = 0;
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      sum += qGray(image.pixel(x, y));
      ++count;
    }
  return count ? sum / count : 0;
}

}

namespace CompositionFixtures {

QString hdrClip(const QString& folder, const QString& name, const QString& transfer, const QStringList& tags) {
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(name + QStringLiteral(".mp4"));
  // A grey left half and a red right half, first labelled as BT.709 so that zscale knows what it
  // converts from. The change of primaries is done on linear light in floating point, and the
  // requested transfer is applied after it.
  const QString filter =
      QStringLiteral("color=c=0x808080:s=64x48:r=25:d=1,drawbox=x=32:y=0:w=32:h=48:color=0xC03020:t=fill,"
                     "setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:range=tv,format=yuv444p,"
                     "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt2020,zscale=t=%1:m=bt2020nc:r=tv,"
                     "format=yuv420p10le")
          .arg(transfer);
  QStringList arguments{"-y", "-f", "lavfi", "-i", filter, "-c:v", "libx264", "-qp", "0"};
  // Tags only label the stream; the pixels are made with `transfer` in either case. A caller's own
  // tags can therefore describe the file differently from its content, or leave parts of the
  // description out.
  arguments << (tags.isEmpty() ? QStringList{"-color_trc", transfer, "-color_primaries", "bt2020", "-colorspace",
                                             "bt2020nc", "-color_range", "tv"}
                               : tags);
  QString error;
  if (!MediaFixtures::ffmpeg(arguments << path, &error)) {
    ADD_FAILURE() << "ffmpeg could not make " << path.toStdString() << ": " << error.toStdString();
    return {};
  }
  return path;
}

// Copies the packets without decoding them and gives each video stream the nine values as they
// are. Every step runs only while ok holds, and the cleanup at the end runs on each outcome.
QString withDisplayMatrix(const QString& source, const QString& target, const int32_t matrix[9]) {
  AVFormatContext* in = nullptr;
  AVFormatContext* out = nullptr;
  const QByteArray from = QFile::encodeName(source), to = QFile::encodeName(target);
  bool ok = avformat_open_input(&in, from.constData(), nullptr, nullptr) == 0 &&
            avformat_find_stream_info(in, nullptr) >= 0 &&
            avformat_alloc_output_context2(&out, nullptr, nullptr, to.constData()) >= 0;
  for (unsigned i = 0; ok && i < in->nb_streams; ++i) {
    AVStream* s = avformat_new_stream(out, nullptr);
    ok = s && avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar) >= 0;
    if (!ok) break;
    // The tag belongs to the source's container; zero lets the muxer pick one that suits its own.
    s->codecpar->codec_tag = 0;
    s->time_base = in->streams[i]->time_base;
    if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      // The stream owns this memory and frees it with the context. It has to be filled before the
      // header is written, as the muxer takes the stream's description from there.
      auto* side = reinterpret_cast<int32_t*>(av_stream_new_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
      ok = side != nullptr;
      if (ok) std::copy(matrix, matrix + 9, side);
    }
  }
  ok = ok && avio_open(&out->pb, to.constData(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
  AVPacket* packet = av_packet_alloc();
  // Reading fails at the end of the input, which ends the loop and leaves ok as it was.
  while (ok && av_read_frame(in, packet) >= 0) {
    // Writing the header may change a stream's time base, so the output's is read here and not
    // assumed equal. From 1/15360 to 1/90000 a timestamp of 512 becomes 3000, the same 1/30 s.
    av_packet_rescale_ts(packet, in->streams[packet->stream_index]->time_base,
                         out->streams[packet->stream_index]->time_base);
    ok = av_interleaved_write_frame(out, packet) >= 0;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  // Only after a written header. For an MP4 this step completes the index, without which the file
  // cannot be played.
  if (ok) ok = av_write_trailer(out) >= 0;
  // Freeing the context does not close its file, so the file is closed first. Both the context's
  // free and the input's close accept null after an early failure.
  if (out && out->pb) avio_closep(&out->pb);
  avformat_free_context(out);
  avformat_close_input(&in);
  if (!ok) ADD_FAILURE() << "could not remux " << source.toStdString() << " with a display matrix";
  return ok ? target : QString();
}

}  // namespace CompositionFixtures
