// Builds the outline of one word of 300 to 30,000 letters, as a pasted or
// damaged transcript can give, against the outlines of the same letters as
// words of eight (the same glyphs, the usual case) in the same run. The last
// lines print long / short per length: near 1 when outlines are linear in the
// length, growing with the length when they are not.
#include "Features/Captions/Engine/CaptionPainter.h"
#include "Features/Captions/Engine/CaptionRenderer.h"
#include "Features/Captions/Engine/CaptionTimeline.h"
#include "Features/Captions/Engine/CueLayout.h"
#include "Features/Captions/Fonts/CaptionFonts.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <map>

namespace {

const int lengths[] = {300, 1000, 3000, 10000, 30000};
constexpr double outline = 4;

struct Result {
  double long_ = 1e30;   // ms, one word
  double short_ = 1e30;  // ms, the same letters eight to a word
};
std::map<int, Result> results;

QString letters(int count, int offset = 0) {
  QString text;
  for (int i = 0; i < count; ++i) text += QChar(u'a' + (offset + i) % 26);
  return text;
}

QPainterPath glyphs(const QString& text) {
  const QFont font = CaptionFonts::font(QStringLiteral("Montserrat-Black"), 64);
  return *CaptionTypesetter::outline(CaptionTypesetter::line(text, font, 64, 0), text);
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_LongWordOutline(benchmark::State& state) {
  const int count = int(state.range(0));
  const QPainterPath word = glyphs(letters(count));
  QList<QPainterPath> words;
  for (int i = 0; i < count; i += 8) words.append(glyphs(letters(std::min(8, count - i), i)));
  Result& r = results[count];
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(CaptionPainter::outlineOf(word, outline));
    r.long_ = std::min(r.long_, msSince(start));
    start = std::chrono::steady_clock::now();
    for (const QPainterPath& w : words) benchmark::DoNotOptimize(CaptionPainter::outlineOf(w, outline));
    r.short_ = std::min(r.short_, msSince(start));
  }
  state.counters["long_ms"] = r.long_;
  state.counters["short_ms"] = r.short_;
}
BENCHMARK(BM_LongWordOutline)->Arg(300)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A whole caption of one absurdly long word drawn into a 1080 x 1920 frame by a
// renderer that has drawn captions before, with nothing of this cue cached.
double absurdDrawMs = 1e30;
void BM_AbsurdCaptionDraw(benchmark::State& state) {
  CaptionRenderer renderer{CaptionStyle{}};
  QImage frame(1080, 1920, QImage::Format_ARGB32_Premultiplied);
  TimedCue cue;
  cue.words = {TimedWord{QUuid::createUuid(), letters(5'000'000), 0, 2, false}};
  cue.rows = {{0}};
  cue.end = 2;
  {
    QPainter warm(&frame);
    TimedCue other = cue;
    other.words[0].text = QStringLiteral("warm");
    renderer.draw(other, 1.0, warm, frame.size());
  }
  for (auto _ : state) {
    cue.id = QUuid::createUuid();
    cue.words[0].id = cue.id;
    cue.words[0].text[0] = QChar(u'a' + int(state.iterations()) % 26);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    const auto start = std::chrono::steady_clock::now();
    renderer.draw(cue, 1.0, painter, frame.size());
    absurdDrawMs = std::min(absurdDrawMs, msSince(start));
  }
  state.counters["draw_ms"] = absurdDrawMs;
}
BENCHMARK(BM_AbsurdCaptionDraw)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  runBenchmarks(argc, argv);
  std::printf("\n");
  for (int count : lengths) {
    const Result& r = results[count];
    std::printf("%5d letters: one word %.2f ms, words of eight %.2f ms, ratio %.2f\n", count, r.long_, r.short_,
                r.long_ / r.short_);
  }
  std::printf("a caption of one 5,000,000-letter word, cut to fit: %.1f ms a frame uncached (budget 33 ms at 30 fps)\n",
              absurdDrawMs);
  return 0;
}
