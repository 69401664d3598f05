// The History page with a long history, shown: opening it, scrolling it a
// screen at a time, removing an entry in view and recording an export, at
// 1,000 and 10,000 entries. A list that builds only what is on screen, over a
// store that writes its file off the window's thread, costs the same at both.
#include "BenchMain.h"
#include "BenchRounds.h"

#include "Core/AppSettings.h"
#include "Features/History/HistoryStore.h"
#include "Features/History/Views/HistoryView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A history file of `count` exports, about 25 a day, newest last as the store writes them.
QString writeHistory(const QString& folder, int count) {
  const QString file = folder + QStringLiteral("/history-%1.jsonl").arg(count);
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return file;
  const QDateTime start = QDateTime::currentDateTime().addSecs(-qint64(count) * 3456);
  for (int i = 0; i < count; ++i) {
    HistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.date = start.addSecs(qint64(i) * 3456);
    entry.title = QStringLiteral("Interview with the river keeper, part %1 (captions).mp4").arg(i);
    entry.label = QStringLiteral("MP4 with captions");
    if (i % 7 == 3) {
      entry.error = QStringLiteral("No room on the disk.");
    } else {
      entry.fileURL = folder + QStringLiteral("/Exports/Interview %1 (captions).mp4").arg(i);
      entry.fileSize = 1'500'000 + i;
    }
    out.write(toJsonLine(entry) + '\n');
  }
  return file;
}

struct Page {
  QTemporaryDir home;
  QSettings defaults{home.filePath("settings.ini"), QSettings::IniFormat};
  AppSettings settings{defaults};
  std::unique_ptr<HistoryStore> history;
  std::unique_ptr<HistoryView> view;

  explicit Page(int count) : history(std::make_unique<HistoryStore>(writeHistory(home.path(), count))) {}

  void open() {
    view = std::make_unique<HistoryView>(*history, settings, [] {});
    view->resize(1100, 800);
    view->show();
    settle();
  }
  // Runs what the change queued, then draws the page as the screen would.
  void settle() const {
    QApplication::processEvents();
    view->repaint();
  }
};

// Building and drawing the page over a history read before.
void Open(benchmark::State& state) {
  Page page(int(state.range(0)));
  for (auto _ : state) {
    page.open();
    state.PauseTiming();
    page.view.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["rows"] = double(page.history->entries().size());
}
BENCHMARK(Open)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(5);

// Scrolling down by a mouse wheel's notch (arg 0) or a screen (arg 1) per
// step, back to the top at the end, drawn each time.
void Scroll(benchmark::State& state) {
  Page page(int(state.range(0)));
  page.open();
  QScrollBar* bar = page.view->verticalScrollBar();
  const int step = state.range(1) ? page.view->viewport()->height() : bar->singleStep() * QApplication::wheelScrollLines();
  for (auto _ : state) {
    const int next = bar->value() + step;
    bar->setValue(next > bar->maximum() ? 0 : next);
    page.settle();
  }
}
BENCHMARK(Scroll)->Args({1000, 0})->Args({10000, 0})->Args({1000, 1})->Args({10000, 1})->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(5);

// Reference: drawing the shown page again, nothing changed.
void Draw(benchmark::State& state) {
  Page page(int(state.range(0)));
  page.open();
  for (auto _ : state) page.settle();
}
BENCHMARK(Draw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(5);

// Removing an entry in view, in the middle of the list, drawn: all the window's
// thread does for it (arg 0), the store's part included: the page regrouping,
// dropping the row and placing the rest; the store handing the list to its
// writer. For reference the page's part alone (arg 2), the store's call alone
// (arg 3), and the whole removal until the file holds it (arg 1), most of it
// on the store's writer thread.
void Remove(benchmark::State& state) {
  Page page(int(state.range(0)));
  const int mode = int(state.range(1));
  page.open();
  page.view->verticalScrollBar()->setValue(page.view->verticalScrollBar()->maximum() / 2);
  page.settle();
  const auto part = [&](bool timed, const auto& work) {
    if (!timed) state.PauseTiming();
    work();
    if (!timed) state.ResumeTiming();
  };
  for (auto _ : state) {
    const QList<HistoryRow*> rows = page.view->rows();
    part(mode != 2, [&] { page.history->remove(rows[rows.size() / 2]->entry().id); });
    part(mode != 3, [&] { page.settle(); });
    part(mode == 1, [&] { page.history->flush(); });
  }
}
// A set count of removals, well within the shorter history: timed parts
// alone would otherwise run until no row is left.
BENCHMARK(Remove)
    ->ArgsProduct({{1000, 10000}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(5);

// An export recorded while the page is shown scrolled to the middle: the
// window's thread's part, store and page.
void Record(benchmark::State& state) {
  Page page(int(state.range(0)));
  page.open();
  page.view->verticalScrollBar()->setValue(page.view->verticalScrollBar()->maximum() / 2);
  page.settle();
  HistoryEntry entry = page.history->entries().front();
  entry.label = QStringLiteral("SRT");
  for (auto _ : state) {
    entry.id = QUuid::createUuid();
    entry.date = QDateTime::currentDateTime();
    page.history->record(entry);
    page.settle();
    state.PauseTiming();
    page.history->flush();
    state.ResumeTiming();
  }
}
BENCHMARK(Record)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(5);

// Keeps every repetition's time per iteration, by run name without its settings.
class RoundsRecorder : public BenchRecorder {
public:
  std::map<std::string, BenchRounds> rounds;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) {
        std::string name = run.benchmark_name();
        for (const char* settings : {"/min_time", "/iterations"}) name = name.substr(0, name.find(settings));
        rounds[name].add(run.GetAdjustedRealTime());
      }
    BenchRecorder::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  RoundsRecorder recorder;
  runBenchmarks<QApplication>(argc, argv, &recorder);
  // Median and range of the repetitions, at 10,000 entries against the budget
  // and against the same case at 1,000.
  const auto line = [&](const char* what, const std::string& name, const std::string& tail, double budget) {
    const BenchRounds& small = recorder.rounds[name + "/1000" + tail];
    const BenchRounds& large = recorder.rounds[name + "/10000" + tail];
    if (small.empty() || large.empty()) return;
    std::printf("%s at 10,000 entries: ", what);
    large.print("%.2f");
    std::printf(" ms (budget %.0f ms, %s), %.2fx its median at 1,000\n", budget, large.median() <= budget ? "met" : "missed",
                large.median() / small.median());
  };
  std::printf("\nmedian (range) of 5 repetitions:\n");
  line("history page, redraw unchanged", "Draw", "", 16);
  line("history page, scroll a screen at once", "Scroll", "/1", 16);
  line("history page, scroll a wheel notch", "Scroll", "/0", 16);
  line("history page, open", "Open", "", 100);
  line("history page, record an export, window's thread with the store", "Record", "", 16);
  const auto reference = [&](const char* what, const std::string& name) {
    const BenchRounds& rounds = recorder.rounds[name];
    if (rounds.empty()) return;
    std::printf("%s at 10,000 entries: ", what);
    rounds.print("%.2f");
    std::printf(" ms\n");
  };
  reference("history page, remove one entry until the file holds it (mostly on the writer thread)", "Remove/10000/1");
  reference("history page, remove one entry, the store's call alone", "Remove/10000/3");
  reference("history page, remove one entry, the page's part alone", "Remove/10000/2");
  line("history page, remove one entry, window's thread with the store", "Remove", "/0", 16);
  const BenchRounds& whole = recorder.rounds["Remove/10000/0"];
  const BenchRounds& store = recorder.rounds["Remove/10000/3"];
  if (!whole.empty() && !store.empty())
    std::printf("history page, remove one entry at 10,000 entries: the store's call is %.2fx the whole on the window's thread\n",
                store.median() / whole.median());
  return 0;
}
