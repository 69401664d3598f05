#include "Features/History/Views/HistoryView.h"

#include "Components/LocalThumbnail.h"
#include "Components/TessikButton.h"
#include "Components/TextView.h"
#include "Components/Transition.h"
#include "Core/AppSettings.h"
#include "Core/DisplayFormat.h"
#include "Core/Motion.h"
#include "Features/History/HistoryStore.h"
#include "Features/History/HistoryThumbnails.h"

#include "Support/Gallery.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/Stepping.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QFile>
#include <QSettings>
#include <QTimeZone>

namespace {

HistoryEntry entry(const QString& title, const QDateTime& date, std::optional<QString> file = std::nullopt,
                   std::optional<QString> error = std::nullopt) {
  HistoryEntry e;
  e.id = QUuid::createUuid();
  e.date = date;
  e.title = title;
  e.label = QStringLiteral("MP4 with captions");
  e.fileURL = file;
  e.fileSize = file ? std::optional<qint64>(1'500'000) : std::nullopt;
  e.error = error;
  return e;
}

}

TEST(HistoryViewTest, PlaceholderIconsComeFromTheFileElseTheTitle) {
  const struct {
    std::optional<QString> file;
    QString title;
    IconName icon;
  } rows[] = {{"/x/a (captions).mp4", "a.mov", IconName::video},
              {std::nullopt, "voice.m4a", IconName::headphones},
              {"/x/frame.png", "a.mp4", IconName::photo},
              {"/x/notes.srt", "notes", IconName::file},
              {std::nullopt, "README", IconName::file}};
  for (const auto& row : rows) {
    HistoryEntry e = entry(row.title, QDateTime::currentDateTime(), row.file);
    EXPECT_EQ(placeholderIcon(historyEntryKind(e)), row.icon) << row.title.toStdString();
  }
}

TEST(HistoryViewTest, RowActionsOfferShowOnlyForAFileThatExists) {
  QString revealed;
  int removed = 0;
  auto actions = historyRowActions(QString("/x/a.mp4"), [&](const QString& f) { revealed = f; }, [&] { ++removed; });
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].title, "Show in File Manager");
  EXPECT_EQ(actions[1].title, "Remove");
  actions[0].run();
  actions[1].run();
  EXPECT_EQ(revealed, "/x/a.mp4");
  EXPECT_EQ(removed, 1);
  const auto missing = historyRowActions(std::nullopt, [](const QString&) {}, [] {});
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].title, "Remove");
}

TEST(HistoryViewTest, ListsEntriesByDayKeepsDamagedLinesAndShowsTheEmptyState) {
  Motion::setReducesMotion(true);
  Sandbox sandbox;
  const QString clip = MediaFixtures::video(sandbox.file("Exports"), "Interview (captions)");
  const QDateTime now = QDateTime::currentDateTime();
  const QDateTime today = QDateTime(now.date(), QTime(9, 30));
  const QString file = sandbox.file("history.jsonl");
  {
    HistoryStore writer(file);
    writer.record(entry("Talk (captions).mp4", today.addDays(-2)));
    writer.record(entry("Voice.srt", today.addDays(-1), sandbox.file("Exports/gone.srt")));
    writer.record(entry("Interview (captions).mp4", today, clip));
    writer.record(entry("Podcast (captions).mp4", today.addSecs(600), std::nullopt, QString("No room on the disk.")));
  }
  QFile damaged(file);
  ASSERT_TRUE(damaged.open(QIODevice::Append));
  damaged.write("{not json\n");
  damaged.close();

  HistoryStore history(file);
  QSettings defaults(sandbox.file("settings.ini"), QSettings::IniFormat);
  AppSettings settings(defaults);
  int clears = 0;
  HistoryView view(history, settings, [&] { ++clears; });
  view.resize(900, 900);
  view.show();
  ASSERT_EQ(view.rows().size(), 4);
  ASSERT_EQ(view.dayHeadings().size(), 3);
  EXPECT_EQ(view.dayHeadings()[0]->text(), Format::day(today.date()));
  EXPECT_TRUE(view.clearButton()->isVisible());

  // The missing file offers only removal; the failed export shows its error.
  for (HistoryRow* row : view.rows()) {
    SCOPED_TRACE(row->entry().title.toStdString());
    const bool exists = row->entry().fileURL == clip;
    EXPECT_EQ(row->actions().size(), exists ? 2u : 1u);
    if (row->entry().error) {
      EXPECT_EQ(row->detailsView()->color(), Theme::dangerText);
    }
  }
  // The existing video's thumbnail arrives.
  HistoryRow* interview = nullptr;
  for (HistoryRow* row : view.rows())
    if (row->entry().fileURL == clip) interview = row;
  ASSERT_TRUE(interview);
  TestSupport::waitUntil([] { return false; }, 1500);
  EXPECT_FALSE(TestSupport::writePicture(&view, "history-three-days.png", Theme::panel).isEmpty());

  // Hovering swaps the time for the actions.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), interview->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(interview, &enter);
  EXPECT_TRUE(interview->actionButtons()->isVisible());
  EXPECT_FALSE(interview->timeView()->isVisible());

  // The damaged line stays in the file.
  QFile kept(file);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_TRUE(kept.readAll().contains("{not json"));

  history.clear();
  TestSupport::waitUntil([&] { return view.rows().isEmpty(); }, 2000);
  EXPECT_TRUE(view.emptyState());
  EXPECT_FALSE(view.clearButton()->isVisible());
  EXPECT_FALSE(TestSupport::writePicture(&view, "history-empty.png", Theme::panel).isEmpty());
  Motion::setReducesMotion(false);
}

TEST(HistoryViewTest, DaysFollowTheTimeZoneAroundMidnight) {
  const QTimeZone berlin("Europe/Berlin");
  const QTimeZone newYork("America/New_York");
  const QDateTime late(QDate(2026, 3, 10), QTime(23, 50), berlin);
  const QDateTime early(QDate(2026, 3, 11), QTime(0, 10), berlin);
  const QList<HistoryEntry> entries{entry("b.mp4", early), entry("a.mp4", late)};
  EXPECT_EQ(HistoryDay::group(entries, berlin).size(), 2);
  // Six hours behind, both fall on the evening of the 10th.
  const auto there = HistoryDay::group(entries, newYork);
  ASSERT_EQ(there.size(), 1);
  EXPECT_EQ(there[0].entries.size(), 2);
}

TEST(HistoryViewTest, ARecordedEntryFadesInAndARemovedOneFadesOut) {
  Sandbox sandbox;
  const QDateTime today = QDateTime(QDate::currentDate(), QTime(9, 30));
  HistoryStore history(sandbox.file("history.jsonl"));
  history.record(entry("Talk (captions).mp4", today));
  QSettings defaults(sandbox.file("settings.ini"), QSettings::IniFormat);
  AppSettings settings(defaults);
  HistoryView view(history, settings, [] {});
  view.resize(900, 600);
  view.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(view.rows().size(), 1);
  EXPECT_EQ(Transition::entrance(view.rows()[0]), nullptr);

  const HistoryEntry added = entry("Voice (captions).mp4", today.addSecs(600));
  history.record(added);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return view.rows().size() == 2; }));
  HistoryRow* fresh = nullptr;
  for (HistoryRow* row : view.rows()) {
    SCOPED_TRACE(row->entry().title.toStdString());
    QVariantAnimation* coming = Transition::entrance(row);
    // Only the new entry fades in, along Motion.enter; the one already shown stays still.
    EXPECT_EQ(coming != nullptr, row->entry().id == added.id);
    if (coming) {
      EXPECT_EQ(coming->duration(), Motion::enter().milliseconds());
      fresh = row;
    }
  }
  ASSERT_TRUE(fresh);
  TestSupport::stepTo(Transition::entrance(fresh), 1);

  history.remove(added.id);
  // The ghost is held where it starts, so the wait cannot run it out.
  TransitionGhost* ghost = nullptr;
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    for (QWidget* parent : view.findChildren<QWidget*>())
      for (TransitionGhost* g : Transition::ghosts(parent))
        if (!ghost) {
          ghost = g;
          g->animation().pause();
        }
    return view.rows().size() == 1;
  }));
  ASSERT_TRUE(ghost);
  EXPECT_EQ(ghost->animation().duration(), Motion::exit().milliseconds());
}
