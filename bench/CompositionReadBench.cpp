// Decode-and-compose throughput of the cut composition's video reader on a
// 1080p clip with ten cuts, against plain libav decoding the whole clip in
// this process, in the same run, with the decoder threads the reader uses. The
// cuts are short, so the reader decodes through them: it decodes every frame
// the reference does and hands on two thirds of them.
#include "BenchClips.h"
#include "Features/Captions/Media/CompositionVideoReader.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr double clipSeconds = 10.0;
constexpr int clipFrames = 300;

QString clip;
double composeFps = 0, encodeFps = 0, decodeFps = 0;

// Eleven kept segments of 0.6 s, one every 0.9 s: ten cuts of 0.3 s.
std::vector<std::pair<double, double>> tenCuts() {
  std::vector<std::pair<double, double>> ranges;
  for (int i = 0; i < 11; ++i) ranges.emplace_back(i * 0.9, i * 0.9 + 0.6);
  return ranges;
}

double readAll(benchmark::State& state, CompositionVideoReader::Output output) {
  const CaptionMedia media{clip, clip, clipSeconds, true, true, {1920, 1080}, 30};
  const CaptionComposition plan = CaptionComposition::make(media, tenCuts());
  std::int64_t frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    CompositionVideoReader reader(plan, {}, output);
    CompositionFrame frame;
    while (reader.next(frame)) {
      benchmark::DoNotOptimize(frame.image.constBits());
      ++frames;
    }
    seconds += timer.nsecsElapsed() / 1e9;
  }
  const double fps = frames / seconds;
  state.counters["fps"] = fps;
  return fps;
}

// Pictures for the preview: upright 32-bit images.
void ComposeTenCutsAsImages(benchmark::State& state) { composeFps = readAll(state, CompositionVideoReader::Output::image); }
// Frames for the export's encoder.
void ComposeTenCutsForEncoding(benchmark::State& state) { encodeFps = readAll(state, CompositionVideoReader::Output::yuv); }

// Every frame of the clip through libav's demuxer and decoder, nothing more.
void LibavDecode(benchmark::State& state) {
  double seconds = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    LibAv::InputContext input = LibAv::openInput(clip);
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
      state.SkipWithError("no video stream");
      return;
    }
    LibAv::CodecContext decoder = LibAv::openDecoder(input->streams[index]);
    LibAv::Packet packet = LibAv::makePacket();
    LibAv::Frame frame = LibAv::makeFrame();
    auto receive = [&] {
      while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
        benchmark::DoNotOptimize(frame->data[0]);
        ++frames;
      }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
      if (packet->stream_index == index) avcodec_send_packet(decoder.get(), packet.get());
      av_packet_unref(packet.get());
      receive();
    }
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    seconds += timer.nsecsElapsed() / 1e9;
  }
  decodeFps = frames / seconds;
  state.counters["fps"] = decodeFps;
}

BENCHMARK(ComposeTenCutsAsImages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(ComposeTenCutsForEncoding)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(LibavDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  clip = dir.filePath("clip1080.mp4");
  if (!BenchClips::make1080p(clip, clipSeconds)) {
    std::fprintf(stderr, "could not make the 1080p clip\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("ten cuts as images %.1f fps, for encoding %.1f fps; libav decoding %.1f fps\n", composeFps, encodeFps,
              decodeFps);
  std::printf("compose for encoding / libav decode: %.2f\n", decodeFps > 0 ? encodeFps / decodeFps : 0.0);
  std::printf("compose as images / libav decode: %.2f\n", decodeFps > 0 ? composeFps / decodeFps : 0.0);
  return 0;
}
