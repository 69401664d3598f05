/*
 * Tests the history page from single rows up to lists of thousands: the icon and actions of a row,
 * grouping into days, rows that animate in and out, and building only the rows near the visible
 * area. Most tests change a HistoryStore kept in a sandbox file, let the event loop run, and then
 * look at the HistoryView that was given this store. Where final positions matter more than
 * movement, a test turns reduced motion on first and off again at its end, because the setting
 * outlives the test.
 */
#include "Features/History/Views/HistoryView.h"

#include "Components/LayoutSlide.h"
#include "Components/LocalThumbnail.h"
#include "Components/TessikButton.h"
#include "Components/TextView.h"
#include "Components/Transition.h"
#include "Core/AlloText.h"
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

#include <algorithm>
#include <memory>

#include <QAbstractButton>
#include <QEnterEvent>
#include <QFile>
#include <QScrollBar>
#include <QSettings>
#include <QTimeZone>

namespace {

// Each entry gets a fresh random id, so entries with equal titles stay distinct. The size is set
// only together with a file, and a path given here need not exist on disk.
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
              // A subtitle file made from a video is no video, whatever the title says.
              {"/x/talk.srt", "talk.mp4", IconName::file},
              {"/x/talk.vtt", "talk.mov", IconName::file},
              {"/x/talk.ass", "talk.mp4", IconName::file},
              {"/x/talk.txt", "talk.m4a", IconName::file},
              {std::nullopt, "README", IconName::file}};
  for (const auto& row : rows) {
    HistoryEntry e = entry(row.title, QDateTime::currentDateTime(), row.file);
    // Nothing is written under these paths, so the kind has to come from the extension:
    // /x/frame.png gives a photo although its title is a.mp4.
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
  // Running the actions calls the two callbacks passed in above, the first with the path of the
  // row's file.
  actions[0].run();
  actions[1].run();
  EXPECT_EQ(revealed, "/x/a.mp4");
  EXPECT_EQ(removed, 1);
  const auto missing = historyRowActions(std::nullopt, [](const QString&) {}, [] {});
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].title, "Remove");
}

TEST(HistoryViewTest, ListsEntriesByDayKeepsDamagedLinesAndShowsTheEmptyState) {
  // Keeps running animations out of the rows and pictures checked below. It has to be undone at
  // the end, or later tests in the same process would find no animations.
  Motion::setReducesMotion(true);
  Sandbox sandbox;
  const QString clip = MediaFixtures::video(sandbox.file("Exports"), "Interview (captions)");
  const QDateTime now = QDateTime::currentDateTime();
  // A fixed time of day keeps this entry and the one 600 seconds later, 9:30 and 9:40, on the same
  // day whenever the test runs.
  const QDateTime today = QDateTime(now.date(), QTime(9, 30));
  const QString file = sandbox.file("history.jsonl");
  {
    // The block ends this store's life before the file is appended to by hand and read by a second
    // store.
    HistoryStore writer(file);
    writer.record(entry("Talk (captions).mp4", today.addDays(-2)));
    // This path is never created, so the entry names a file that is missing.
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
  // The damaged line gives no row: four good entries remain, on three days, since two of them are
  // from today.
  ASSERT_EQ(view.rows().size(), 4);
  ASSERT_EQ(view.dayHeadings().size(), 3);
  EXPECT_EQ(view.dayHeadings()[0]->text(), Format::day(today.date()));
  EXPECT_TRUE(view.clearButton()->isVisible());

  // The missing file offers only removal; the failed export shows its error.
  for (HistoryRow* row : view.rows()) {
    SCOPED_TRACE(row->entry().title.toStdString());
    // Only the clip is really on disk. The other three have a missing file or none at all, and so
    // get one action instead of two.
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
  // Waits out its full time so that the thumbnail can be in the picture written next.
  TestSupport::waitUntil([] { return false; }, 1500);
  EXPECT_FALSE(TestSupport::writePicture(&view, "history-three-days.png", Theme::panel).isEmpty());

  // Hovering swaps the time for the actions.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), interview->mapToGlobal(QPointF(5, 5)));
  // The enter event is sent straight to the row, so the test does not depend on where the real
  // pointer is.
  QApplication::sendEvent(interview, &enter);
  EXPECT_TRUE(interview->actionButtons()->isVisible());
  EXPECT_FALSE(interview->timeView()->isVisible());

  // The damaged line stays in the file.
  QFile kept(file);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_TRUE(kept.readAll().contains("{not json"));

  // Clears the store and not the page, so the page has to notice the change by itself.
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
  // The two times are 22:50 and 23:10 UTC. New York already has summer time on this date, so there
  // they are 18:50 and 19:10 on the 10th. Naming both zones keeps the result independent of the
  // machine's own zone.
  const QDateTime late(QDate(2026, 3, 10), QTime(23, 50), berlin);
  const QDateTime early(QDate(2026, 3, 11), QTime(0, 10), berlin);
  const QList<HistoryEntry> entries{entry("b.mp4", early), entry("a.mp4", late)};
  EXPECT_EQ(HistoryDay::group(entries, berlin).size(), 2);
  // Six hours behind, both fall on the evening of the 10th.
  const auto there = HistoryDay::group(entries, newYork);
  ASSERT_EQ(there.size(), 1);
  EXPECT_EQ(there[0].entries.size(), 2);
}

namespace {

// A shown History page holding one entry of this morning.
struct OneEntryPage {
  // The members exist before this body runs, so the view already has its store when the entry is
  // recorded. Running the event loop afterwards lets the layout settle before a test reads
  // positions.
  OneEntryPage() {
    history.record(talk);
    view.resize(900, 600);
    view.show();
    QCoreApplication::processEvents();
  }

  // The order of the members matters: sandbox supplies the paths for the store and the settings,
  // talk needs today, and view is given history and settings. Being last, the view is also
  // destroyed first.
  Sandbox sandbox;
  const QDateTime today = QDateTime(QDate::currentDate(), QTime(9, 30));
  HistoryStore history{sandbox.file("history.jsonl")};
  const HistoryEntry talk = entry("Talk (captions).mp4", today);
  QSettings defaults{sandbox.file("settings.ini"), QSettings::IniFormat};
  AppSettings settings{defaults};
  HistoryView view{history, settings, [] {}};
};

}

TEST(HistoryViewTest, ARecordedEntryFadesInAndARemovedOneFadesOut) {
  OneEntryPage page;
  HistoryStore& history = page.history;
  HistoryView& view = page.view;
  const HistoryEntry& talk = page.talk;
  const QDateTime& today = page.today;
  ASSERT_EQ(view.rows().size(), 1);
  // The entry was recorded before the page was shown, so it is simply there and has no entrance.
  EXPECT_EQ(Transition::entrance(view.rows()[0]), nullptr);
  // Rows are looked up by id each time, since their number and order change during the test. The
  // result is null when the entry has no row.
  const auto rowOf = [&](const QUuid& id) -> HistoryRow* {
    for (HistoryRow* row : view.rows())
      if (row->entry().id == id) return row;
    return nullptr;
  };
  const int talkY = rowOf(talk.id)->y();
  // Animations are held where they start, so the waits cannot run them out.
  QList<TransitionGhost*> ghosts;
  // Called from inside the wait conditions, so new animations are caught as the polling goes on.
  // Each ghost is noted once, which the later count of ghosts relies on.
  const auto hold = [&] {
    for (QWidget* parent : view.findChildren<QWidget*>())
      for (TransitionGhost* g : Transition::ghosts(parent))
        if (!ghosts.contains(g)) {
          g->animation().pause();
          ghosts << g;
        }
    if (QVariantAnimation* slide = view.slide()->animation()) slide->pause();
    if (QVariantAnimation* shrink = view.bodyHeight().animation()) shrink->pause();
  };

  const HistoryEntry added = entry("Voice (captions).mp4", today.addSecs(600));
  history.record(added);
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    hold();
    return view.rows().size() == 2;
  }));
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
  // The newer entry goes on top and pushes the older one down smoothly.
  QVariantAnimation* slide = view.slide()->animation();
  ASSERT_TRUE(slide);
  EXPECT_EQ(slide->duration(), Motion::enter().milliseconds());
  // At the start of the slide the older row must still be drawn where it was, although the layout
  // already has room for the new one; at the end it is one row height lower.
  TestSupport::stepTo(slide, 0);
  EXPECT_EQ(rowOf(talk.id)->y(), talkY);
  TestSupport::stepTo(slide, 1);
  const int pushedY = rowOf(talk.id)->y();
  EXPECT_EQ(pushedY, talkY + fresh->height());
  // Runs the entrance to its end, so that it does not mix with the animations of the removal.
  TestSupport::stepTo(Transition::entrance(fresh), 1);

  history.remove(added.id);
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    hold();
    return view.rows().size() == 1;
  }));
  // The list has been filling since before the recording, so a single ghost also shows that adding
  // a row left none behind.
  ASSERT_EQ(ghosts.size(), 1);
  TransitionGhost* ghost = ghosts[0];
  EXPECT_EQ(ghost->animation().duration(), Motion::exit().milliseconds());
  // The older row moves up into the place of the removed one, which fades without drawing over it.
  slide = view.slide()->animation();
  ASSERT_TRUE(slide);
  QVariantAnimation* shrink = view.bodyHeight().animation();
  ASSERT_TRUE(shrink);
  HistoryRow* older = rowOf(talk.id);
  TestSupport::stepTo(slide, 0.5);
  TestSupport::stepTo(shrink, 0.5);
  // The ghost runs for the exit time and the other two for the enter time, so half of the enter
  // time is converted into the ghost's own progress. If enter took 200 and exit 150, this would be
  // 0.5 * 200 / 150, about 0.67.
  TestSupport::stepTo(&ghost->animation(), 0.5 * Motion::enter().duration / Motion::exit().duration);
  const double rise = Motion::enter().progress(0.5);
  // Half the time is not half the way, so the eased progress is used. With pushedY 100, talkY 40
  // and a progress of 0.8 the row would be at 100 - 60 * 0.8 = 52; the tolerance of 1 allows for
  // rounding.
  EXPECT_NEAR(older->y(), pushedY + (talkY - pushedY) * rise, 1);
  const QRect overlap = older->geometry().intersected(ghost->geometry());
  // Without an overlap the next check would prove nothing.
  ASSERT_FALSE(overlap.isEmpty());
  // The overlap is in the coordinates of the parent and cover() in those of the ghost, so it is
  // shifted by the ghost's position first.
  EXPECT_TRUE(ghost->cover().contains(overlap.translated(-ghost->pos())));
  // The list keeps room for the rising row while it moves.
  EXPECT_GE(older->parentWidget()->height(), older->geometry().bottom());
  EXPECT_FALSE(TestSupport::writePicture(&view, "history-row-leaving.png", Theme::panel).isEmpty());
  TestSupport::stepTo(&ghost->animation(), 1);
  TestSupport::stepTo(shrink, 1);
  TestSupport::stepTo(slide, 1);
  EXPECT_EQ(older->y(), talkY);
}

TEST(HistoryViewTest, WithReducedMotionRowsTakeTheirPlacesAtOnce) {
  Motion::setReducesMotion(true);
  OneEntryPage page;
  HistoryStore& history = page.history;
  HistoryView& view = page.view;
  const QDateTime& today = page.today;
  // The place of the only row, to which it has to return once the added entry is gone.
  const int talkY = view.rows()[0]->y();
  const HistoryEntry added = entry("Voice (captions).mp4", today.addSecs(600));
  // The first pass records the entry and the second removes the same one, so the order of the two
  // values matters.
  for (bool adding : {true, false}) {
    SCOPED_TRACE(adding);
    if (adding) history.record(added);
    else history.remove(added.id);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view.rows().size() == (adding ? 2 : 1); }));
    // There must be no animation at all, which is stricter than one that has already ended.
    EXPECT_FALSE(view.slide()->animation());
    EXPECT_FALSE(view.bodyHeight().animation());
    for (HistoryRow* row : view.rows()) {
      if (row->entry().title.startsWith("Talk")) {
        // While the newer entry is on top, the older row sits one row height lower; the sum works
        // because both rows are equally high.
        EXPECT_EQ(row->y(), adding ? talkY + row->height() : talkY);
      }
    }
  }
  Motion::setReducesMotion(false);
}

TEST(HistoryViewTest, AHoveredRowsActionsSitWhollyInsideItAndALongTitleShortensInItsMiddle) {
  Sandbox sandbox;
  // The file has to exist, or the row would offer only one button.
  const QString clip = MediaFixtures::video(sandbox.file("Exports"), "Talk");
  HistoryStore history(sandbox.file("history.jsonl"));
  const QString title = QStringLiteral("Summer holiday on the coast with the whole family and friends, the final cut of "
                                       "the evening walk along the harbour, take 12.mp4");
  history.record(entry(title, QDateTime::currentDateTime(), clip));
  QSettings defaults(sandbox.file("settings.ini"), QSettings::IniFormat);
  AppSettings settings(defaults);
  HistoryView view(history, settings, [] {});
  view.resize(900, 500);
  view.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(view.rows().size(), 1);
  HistoryRow* row = view.rows()[0];
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(row, &enter);
  const QList<QAbstractButton*> buttons = row->actionButtons()->findChildren<QAbstractButton*>();
  ASSERT_EQ(buttons.size(), 2);
  int right = 0;
  for (QAbstractButton* button : buttons) {
    SCOPED_TRACE(button->toolTip().toStdString());
    // The buttons sit in a widget of their own inside the row, so their corner is mapped into the
    // row's coordinates before comparing.
    const QRect inRow(button->mapTo(row, QPoint(0, 0)), button->size());
    EXPECT_TRUE(row->rect().contains(inRow)) << inRow.x() << "," << inRow.y() << " " << inRow.width();
    EXPECT_EQ(button->size(), QSize(28, 28));
    // Nothing above the button cuts into it or its click area.
    EXPECT_EQ(button->visibleRegion(), QRegion(button->rect()));
    // QRect::right() is the last pixel inside, so 1 is added to get the edge. A button 28 wide at
    // x 100 has right() 127 and its edge at 128. The largest edge belongs to the last button.
    right = std::max(right, inRow.right() + 1);
  }
  // The trailing area ends at the row's inset; the buttons reach 7 past it.
  EXPECT_EQ(right, row->width() - 12 + 7);
  EXPECT_FALSE(TestSupport::writePicture(row, "history-row-hovered.png", Theme::panel).isEmpty());

  // The title keeps its start and its extension, as one line in its width.
  const TextView* shown = row->titleView();
  // text() stays the full title; only the laid out line is shortened, which is why the two are
  // checked apart.
  ASSERT_EQ(shown->text(), title);
  // Shortens the title with the font and width of the view itself, which gives the line it is
  // expected to draw.
  const QString elided = AlloText::elided(title, shown->laidOut().font(), shown->width(), Qt::ElideMiddle);
  EXPECT_TRUE(elided.startsWith(QStringLiteral("Summer holiday"))) << elided.toStdString();
  EXPECT_TRUE(elided.endsWith(QStringLiteral("take 12.mp4"))) << elided.toStdString();
  // A line can be split into several glyph runs, so their indexes are joined into one list before
  // comparing.
  const auto glyphs = [](const AlloText& text) {
    QList<quint32> all;
    for (const QGlyphRun& run : text.glyphRuns()) all += run.glyphIndexes();
    return all;
  };
  // Equal glyphs in equal order show that the view really draws the shortened title, not merely
  // that such a text could be made.
  EXPECT_EQ(glyphs(shown->laidOut()), glyphs(AlloText(elided, shown->laidOut().font(), {})));
}

namespace {

// A shown page over a long history written straight to its file: `days` days
// of `perDay` exports each, newest last as the store writes them.
struct LongHistoryPage {
  // The start lies days - 1 back, so the last day written is today: with 400 days, day 0 is 399
  // days ago. Entries of a day are a minute apart from 8:00 on, so up to 960 of them fit before
  // midnight.
  LongHistoryPage(int days, int perDay) {
    QFile file(sandbox.file("history.jsonl"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    const QDateTime start(QDate::currentDate().addDays(1 - days), QTime(8, 0));
    for (int day = 0; day < days; ++day)
      for (int i = 0; i < perDay; ++i)
        file.write(toJsonLine(entry(QStringLiteral("Clip %1-%2.mp4").arg(day).arg(i),
                                    start.addDays(day).addSecs(i * 60))) +
                   '\n');
    file.close();
    // The store is opened only now that the file is complete, and the view after it. This is why
    // both are pointers and not plain members.
    history = std::make_unique<HistoryStore>(file.fileName());
    view = std::make_unique<HistoryView>(*history, settings, [] {});
    view->resize(900, 700);
    view->show();
    QCoreApplication::processEvents();
  }

  // Every built heading and row lies near the visible area, and together they
  // cover it without gaps or overlaps.
  void expectTheVisibleAreaCovered() const {
    QList<QWidget*> built;
    for (HistoryRow* row : view->rows()) built << row;
    // A heading's text is nested in a widget that takes up its place in the list, so that widget
    // is measured and not the text.
    for (TextView* heading : view->dayHeadings()) built << heading->parentWidget();
    const QWidget* list = built.isEmpty() ? nullptr : built[0]->parentWidget();
    // Stops when nothing is built. ASSERT leaves only this function, so the calling test carries
    // on.
    ASSERT_TRUE(list);
    const int height = view->viewport()->height();
    // The visible area in the coordinates of the list. With a viewport 700 high whose top is 1000
    // down the list, it reaches from 1000 to 1699.
    const QRect seen(list->mapFrom(view->viewport(), QPoint(0, 0)), view->viewport()->size());
    std::sort(built.begin(), built.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    for (qsizetype i = 0; i < built.size(); ++i) {
      // Near means at most one viewport height above or below what is seen. Widgets farther away
      // should not exist.
      EXPECT_GT(built[i]->geometry().bottom(), seen.top() - height - 1);
      EXPECT_LT(built[i]->y(), seen.bottom() + height + 1);
      if (i > 0) {
        // bottom() is the last pixel inside, so the next widget has to start exactly one further.
        // A gap or an overlap both break this.
        EXPECT_EQ(built[i]->y(), built[i - 1]->geometry().bottom() + 1);
      }
    }
    // When the list begins below the top of the viewport, seen.top() is negative, and the first
    // widget only has to start at 0.
    EXPECT_LE(built.first()->y(), std::max(0, seen.top()));
    // A list that ends above the bottom of the viewport need only be covered up to its last pixel.
    EXPECT_GE(built.last()->geometry().bottom(), std::min(seen.bottom(), view->listHeight() - 1));
  }

  Sandbox sandbox;
  QSettings defaults{sandbox.file("settings.ini"), QSettings::IniFormat};
  AppSettings settings{defaults};
  std::unique_ptr<HistoryStore> history;
  std::unique_ptr<HistoryView> view;
};

}

TEST(HistoryViewTest, ALongHistoryBuildsOnlyWhatIsNearTheVisibleArea) {
  Motion::setReducesMotion(true);
  LongHistoryPage page(400, 5);
  HistoryView& view = *page.view;
  ASSERT_EQ(page.history->entries().size(), 2000);
  const int rowHeight = view.rows()[0]->height();
  const int dayHeight = view.dayHeadings()[0]->parentWidget()->height();
  // The height counts all 400 headings and 2000 rows, built or not, so the scroll bar spans the
  // whole history.
  EXPECT_EQ(view.listHeight(), 400 * dayHeight + 2000 * rowHeight);
  // Three viewport heights of rows are the visible area plus one above and one below. With a
  // viewport of 700 and rows of 50 the limit would be 3 * 700 / 50 + 2 = 44, far from 2000.
  EXPECT_LT(view.rows().size(), 3 * view.viewport()->height() / rowHeight + 2);
  EXPECT_EQ(view.dayHeadings()[0]->text(), Format::day(QDate::currentDate()));
  page.expectTheVisibleAreaCovered();

  QScrollBar* bar = view.verticalScrollBar();
  // Jumps down twice and then back up, so rows must be built and dropped in both directions. The
  // values are worked out before the first jump.
  for (int value : {bar->maximum() / 2, bar->maximum(), bar->maximum() / 3}) {
    SCOPED_TRACE(value);
    bar->setValue(value);
    QCoreApplication::processEvents();
    page.expectTheVisibleAreaCovered();
  }

  // Removing a day's last entries removes its heading and closes the gap.
  HistoryRow* row = view.rows()[view.rows().size() / 2];
  const QDate day = row->entry().date.toLocalTime().date();
  const auto shownOfDay = [&] {
    qsizetype n = 0;
    for (HistoryRow* r : view.rows()) n += r->entry().date.toLocalTime().date() == day;
    return n;
  };
  ASSERT_EQ(shownOfDay(), 5);
  // Goes over a copy, because each removal changes the store's own list during the loop.
  for (const HistoryEntry& e : QList<HistoryEntry>(page.history->entries()))
    if (e.date.toLocalTime().date() == day) page.history->remove(e.id);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return shownOfDay() == 0; }));
  EXPECT_EQ(page.history->entries().size(), 1995);
  // Five rows and one heading fewer, so an empty day leaves no space behind.
  EXPECT_EQ(view.listHeight(), 399 * dayHeight + 1995 * rowHeight);
  for (TextView* heading : view.dayHeadings()) EXPECT_NE(heading->text(), Format::day(day));
  page.expectTheVisibleAreaCovered();
  Motion::setReducesMotion(false);
}

namespace {

// The day headings and row titles of a page, top to bottom.
QStringList shownList(const HistoryView& view) {
  // Pairs sort by their first part, so the list comes out by vertical position. The heading's y is
  // taken from its parent, because only that one lies in the list beside the rows, and the word
  // "day" tells headings from titles.
  QList<std::pair<int, QString>> shown;
  for (HistoryRow* row : view.rows()) shown.append({row->y(), row->entry().title});
  for (TextView* heading : view.dayHeadings()) shown.append({heading->parentWidget()->y(), "day " + heading->text()});
  std::sort(shown.begin(), shown.end());
  QStringList list;
  for (const auto& [y, text] : shown) list << text;
  return list;
}

}

TEST(HistoryViewTest, AShownPageTakesInEachChangeAsAPageOpenedAfterIt) {
  Motion::setReducesMotion(true);
  LongHistoryPage page(4, 3);
  HistoryStore& history = *page.history;
  HistoryView& view = *page.view;
  // High enough for the whole list to be built. The count at the end of each step needs a widget
  // for each entry and each heading.
  view.resize(900, 1000);
  QCoreApplication::processEvents();
  const QDateTime now = QDateTime::currentDateTime();
  // Read when a step runs, so an index refers to the list as the earlier steps left it. The entry
  // is returned as a copy, so its id does not depend on the list that remove() is changing.
  const auto at = [&](int i) { return history.entries()[i]; };
  // Keeps the id of an existing entry and changes only its date, so that recording it later moves
  // that entry to another day.
  HistoryEntry moved = at(5);
  moved.date = now.addDays(-20);
  const struct {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"a record of now", [&] { history.record(entry("Now.mp4", now)); }},
      {"a record of a day before the others", [&] { history.record(entry("Old.mp4", now.addDays(-10))); }},
      {"a record into a day in the middle", [&] { history.record(entry("Late.mp4", QDateTime(now.date().addDays(-2), QTime(23, 59)))); }},
      {"the removal of a day's only entry", [&] { history.remove(at(1).id); }},
      {"the removal of an entry in the middle", [&] { history.remove(at(6).id); }},
      {"the removal of the newest entry", [&] { history.remove(at(0).id); }},
      {"the removal of the oldest entry", [&] { history.remove(history.entries().last().id); }},
      {"a record moving an entry to another day", [&] { history.record(moved); }},
      {"a record and a removal at once", [&] {
         // The event loop does not run between these two changes, so the page has to cope with
         // both before its next turn.
         history.record(entry("Both.mp4", now.addDays(-1)));
         history.remove(at(4).id);
       }},
      {"the removal of an absent entry", [&] { history.remove(QUuid::createUuid()); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    QCoreApplication::processEvents();
    // A second page opened on the same store lays its list out from nothing and so serves as the
    // reference for the page that was already shown.
    HistoryView opened(history, page.settings, [] {});
    // What gets built depends on the size of the viewport, so both pages must be equally large.
    opened.resize(view.size());
    opened.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(shownList(view), shownList(opened));
    // Compares with the store as well, because the two pages could agree and still lack the same
    // row.
    EXPECT_EQ(shownList(view).size(), history.entries().size() + HistoryDay::group(history.entries()).size());
    EXPECT_EQ(view.listHeight(), opened.listHeight());
  }
  Motion::setReducesMotion(false);
}
