// Decode-and-compose throughput of the cut composition's video reader on a
// 1080p clip with ten cuts, against plain libav decoding the whole clip in
// this process, in the same run, taking turns round by round. The cuts are
// short, so the reader decodes through them from its one seek to the end of
// the last kept part, handing on two thirds of those frames; the reference
// decodes the same frames, from the start through the first frame past that
// end. The headline compares the two over the same decoded frames, both in
// this process.
#include "BenchClips.h"
#include "BenchRounds.h"
#include "Features/Captions/Media/CompositionVideoReader.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr double clipSeconds = 10.0;

QString clip;

// Eleven kept segments of 0.6 s, one every 0.9 s: ten cuts of 0.3 s.
std::vector<std::pair<double, double>> tenCuts() {
  std::vector<std::pair<double, double>> ranges;
  for (int i = 0; i < 11; ++i) ranges.emplace_back(i * 0.9, i * 0.9 + 0.6);
  return ranges;
}

struct Pass {
  double seconds = 0;
  std::int64_t decoded = 0;  // pictures out of the decoder (the reference's)
  std::int64_t handed = 0;   // frames handed on
  int seeks = 0;
};

Pass compose(CompositionVideoReader::Output output) {
  const CaptionMedia media{clip, clip, clipSeconds, true, true, {1920, 1080}, 30};
  const CaptionComposition plan = CaptionComposition::make(media, tenCuts());
  Pass pass;
  QElapsedTimer timer;
  timer.start();
  CompositionVideoReader reader(plan, {}, output);
  CompositionFrame frame;
  while (reader.next(frame)) {
    benchmark::DoNotOptimize(frame.image.constBits());
    ++pass.handed;
  }
  pass.seconds = timer.nsecsElapsed() / 1e9;
  pass.seeks = reader.seekCount();
  return pass;
}

// The clip's frames through libav's demuxer and decoder up to the first one
// at or past the last kept part's end (the reader's look-ahead), nothing more.
Pass decode() {
  const double end = tenCuts().back().second;
  Pass pass;
  QElapsedTimer timer;
  timer.start();
  LibAv::InputContext input = LibAv::openInput(clip);
  const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return pass;
  LibAv::CodecContext decoder = LibAv::openDecoder(input->streams[index]);
  LibAv::Packet packet = LibAv::makePacket();
  LibAv::Frame frame = LibAv::makeFrame();
  const AVRational base = input->streams[index]->time_base;
  bool past = false;
  auto receive = [&] {
    while (!past && avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      benchmark::DoNotOptimize(frame->data[0]);
      ++pass.decoded;
      past = frame->best_effort_timestamp != AV_NOPTS_VALUE &&
             frame->best_effort_timestamp * av_q2d(base) >= end - 1e-6;
    }
  };
  while (!past && av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->stream_index == index) avcodec_send_packet(decoder.get(), packet.get());
    av_packet_unref(packet.get());
    receive();
  }
  if (!past) {
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
  }
  pass.handed = pass.decoded;
  pass.seconds = timer.nsecsElapsed() / 1e9;
  return pass;
}

}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  clip = dir.filePath("clip1080.mp4");
  if (!BenchClips::make1080p(clip, clipSeconds)) {
    std::fprintf(stderr, "could not make the 1080p clip\n");
    return 1;
  }
  const int rounds = qEnvironmentVariableIntValue("ROUNDS") > 0 ? qEnvironmentVariableIntValue("ROUNDS") : 9;
  BenchRounds encodeFps, imageFps, libavFps, encodeRatio, imageRatio, handedFps;
  std::int64_t handed = 0, decoded = 0;
  int seeks = 0;
  // A first round of each warms the caches and is left out.
  for (int round = 0; round <= rounds; ++round) {
    Pass yuv, image, plain;
    if (round % 2) {
      plain = decode();
      yuv = compose(CompositionVideoReader::Output::yuv);
      image = compose(CompositionVideoReader::Output::image);
    } else {
      yuv = compose(CompositionVideoReader::Output::yuv);
      image = compose(CompositionVideoReader::Output::image);
      plain = decode();
    }
    if (round == 0) continue;
    if (plain.decoded == 0 || yuv.handed == 0 || image.handed == 0) {
      std::fprintf(stderr, "round %d read nothing\n", round);
      return 1;
    }
    // The same frames decoded in each: frames per second of that span.
    const double frames = double(plain.decoded);
    encodeFps.add(frames / yuv.seconds);
    imageFps.add(frames / image.seconds);
    handedFps.add(yuv.handed / yuv.seconds);
    libavFps.add(frames / plain.seconds);
    encodeRatio.add(plain.seconds / yuv.seconds);
    imageRatio.add(plain.seconds / image.seconds);
    decoded = plain.decoded;
    handed = yuv.handed;
    seeks = yuv.seeks;
  }
  std::printf("per pass: %lld frames decoded by both (the reader sought %d time%s), %lld handed on by the reader\n",
              (long long)decoded, seeks, seeks == 1 ? "" : "s", (long long)handed);
  std::printf("frames handed on per second, for encoding: ");
  handedFps.print("%.1f");
  std::printf("\nframes decoded per second (median, range over %d rounds): for encoding ", rounds);
  encodeFps.print("%.1f");
  std::printf(", as images ");
  imageFps.print("%.1f");
  std::printf(", libav alone ");
  libavFps.print("%.1f");
  std::printf("\ncompose for encoding / libav decode, per decoded frame: ");
  encodeRatio.print("%.2f");
  std::printf("\ncompose as images / libav decode, per decoded frame: ");
  imageRatio.print("%.2f");
  std::printf("\n");
  return 0;
}
