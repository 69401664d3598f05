// Scrolling the font browser through a full Google Fonts catalog (1,700
// families): one screenful of rows painted with previews that must first be
// read from the preview cache on disk, and with previews already in memory,
// against painting the same names with a plain drawText in one font.
#include "Core/Bundle.h"
#include "Features/Captions/Fonts/CaptionFonts.h"
#include "Features/Captions/Fonts/FontLibrary.h"
#include "Features/Captions/Fonts/GoogleFonts.h"
#include "Features/Captions/Views/FontBrowser/FontBrowser.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kFamilies = 1700;
// Also the fixed iteration count of the cold benchmark. A scroll bar clamps values past its
// maximum, so this count times the viewport height, plus the 2000 start, must stay inside the list
// or the last screens would repeat. At a height of 600 the last screen starts at 2000 + 39 * 600 =
// 25400.
constexpr int kColdScreens = 40;

// Filled by Collector while the benchmarks run and read by main afterwards.
std::map<std::string, double> perScreen;  // milliseconds for one screenful
// Points at a local of main, set before the benchmarks run.
FontBrowser* browser = nullptr;

// Pads the number to four digits: 7 gives "Bench Family 0007". Catalog entries and preview files
// must both use it to match.
QString familyName(int i) { return QStringLiteral("Bench Family %1").arg(i, 4, 10, QLatin1Char('0')); }

void paintScreen(QImage& image) {
  QPainter painter(&image);
  // Renders synchronously into the image, so the paint falls inside the timed loop instead of
  // waiting for the event loop.
  browser->list()->viewport()->render(&painter);
}

// Each iteration shows a part of the catalog not shown before: previews come from disk.
void BM_ScreenfulReadingPreviews(benchmark::State& state) {
  QImage image(browser->list()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  int screen = 0;
  QScrollBar* bar = browser->list()->verticalScrollBar();
  for (auto _ : state) {
    bar->setValue(2000 + screen++ * browser->list()->viewport()->height());
    paintScreen(image);
  }
}
// The count is fixed so the function runs once. Left to choose a count, the library would call it
// again with larger ones, each starting over at 2000 on rows already painted.
BENCHMARK(BM_ScreenfulReadingPreviews)->Unit(benchmark::kMillisecond)->Iterations(kColdScreens);

void BM_ScreenfulCachedPreviews(benchmark::State& state) {
  QImage image(browser->list()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  browser->list()->verticalScrollBar()->setValue(2000);
  // Untimed paint that loads this screen's previews before the loop measures.
  paintScreen(image);
  for (auto _ : state) paintScreen(image);
}
BENCHMARK(BM_ScreenfulCachedPreviews)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_PlainNames(benchmark::State& state) {
  QImage image(browser->list()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  const QFont font(QStringLiteral("Bebas Neue"), 17);
  // Rows of 40 pixels, plus one for a partly visible row: a height of 600 gives 16, with baselines
  // at 26, 66, 106 and so on.
  const int rows = browser->list()->viewport()->height() / 40 + 1;
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    for (int r = 0; r < rows; ++r) painter.drawText(QPointF(16, 26 + 40 * r), familyName(r));
  }
}
BENCHMARK(BM_PlainNames)->Unit(benchmark::kMillisecond)->MinTime(0.5);

class Collector : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      // Time per iteration in the benchmark's own unit; it is milliseconds because all three
      // register with kMillisecond.
      const double ms = run.GetAdjustedRealTime();
      if (name.find("Reading") != std::string::npos) perScreen["disk"] = ms;
      else if (name.find("Cached") != std::string::npos) perScreen["cached"] = ms;
      else if (name.find("Plain") != std::string::npos) perScreen["plain"] = ms;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The environment must be set before QApplication picks its platform and before settings or
  // cache paths are looked up, so the run stays in the temporary home.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  QApplication app(argc, argv);
  // Nothing is fetched: the catalog and every preview come from the caches.
  QSettings().setValue(GoogleFonts::kStylesheetSetting, QStringLiteral("http://127.0.0.1:9"));
  CaptionFonts::registration();
  QJsonArray catalog;
  const QStringList categories{"Sans Serif", "Serif", "Display", "Handwriting", "Monospace"};
  // QFile::link does not create missing folders, so the preview folder has to exist first.
  QDir().mkpath(QFileInfo(GoogleFonts::previewFile({familyName(0), "", 0, {400}})).absolutePath());
  const QString preview = Bundle::module().resourcePath() + "/Fonts/Captions/BebasNeue_400Regular.ttf";
  for (int i = 0; i < kFamilies; ++i) {
    const GoogleFamily family{familyName(i), categories[i % categories.size()], i, {400}};
    catalog.append(toJson(family));
    // Every family links to the same font file, so previews differ in name but not in content.
    QFile::link(preview, GoogleFonts::previewFile(family));
  }
  QDir().mkpath(QFileInfo(GoogleFonts::catalogCacheFile()).absolutePath());
  QFile cache(GoogleFonts::catalogCacheFile());
  if (!cache.open(QIODevice::WriteOnly) || cache.write(QJsonDocument(catalog).toJson(QJsonDocument::Compact)) < 0)
    return 1;
  // Closing flushes the catalog to disk before FontLibrary is built.
  cache.close();

  // Declared before the browser that refers to it, so it is destroyed after it.
  FontLibrary library;
  FontBrowser shown(library, QStringLiteral("Montserrat-Black"));
  browser = &shown;
  shown.show();
  // At most 500 passes of up to 10 ms each, so a list that never appears ends the run with exit
  // code 1 instead of hanging.
  for (int i = 0; i < 500 && shown.shown() != FontBrowser::Shown::list; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  if (shown.shown() != FontBrowser::Shown::list) return 1;

  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // A benchmark left out by a filter reads as 0 here, hence the check on plain before dividing.
  const double disk = perScreen["disk"], cached = perScreen["cached"], plain = perScreen["plain"];
  std::printf("\none screenful of catalog rows: previews read from disk %.3f ms, previews in memory %.3f ms, "
              "plain drawText of the names %.3f ms\n",
              disk, cached, plain);
  std::printf("previews from disk / plain names: %.1fx\n", plain > 0 ? disk / plain : 0.0);
  std::printf("previews in memory / plain names: %.1fx\n", plain > 0 ? cached / plain : 0.0);
  return 0;
}
