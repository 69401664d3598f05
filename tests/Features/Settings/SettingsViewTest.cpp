/*
 * Checks the settings page, its rows and the About card, from plain helper functions up to painted
 * pixels. The page tests work on an AppSettings over a sandboxed ini file and look both ways: a
 * click must reach the stored key, and a change in the settings must reach the control. Painting
 * is checked on rendered images and glyphs, and the About tests cover its width search, its ways
 * of closing and its link's hover.
 */
#include "Features/Settings/SettingsView.h"

#include "Components/TessikButton.h"
#include "Components/TessikSelect.h"
#include "Components/TessikSwitch.h"
#include "Components/SectionPanel.h"
#include "Components/TextView.h"
#include "Core/AppSettings.h"
#include "Core/Motion.h"
#include "Features/Settings/AboutDialog.h"
#include "Features/Settings/SettingsRow.h"

#include "Support/Film.h"
#include "Support/Gallery.h"
#include "Support/PaintedCorners.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QTest>

TEST(SettingsViewTest, TheHomeFolderBecomesATildeOnlyOnAFolderBoundary) {
  const struct {
    const char* path;
    const char* shown;
  } rows[] = {{"/home/me/Downloads", "~/Downloads"},
              {"/home/me", "~"},
              {"/home/me2/Videos", "/home/me2/Videos"},
              {"/media/disk/Exports", "/media/disk/Exports"},
              {"/home/me/Movies/../Exports/", "~/Exports"}};
  // A plain prefix test would turn /home/me2 into ~2, so the match must end at a folder boundary.
  // The last row shows that the path is cleaned first: the dots are resolved and the closing slash
  // dropped before the home folder is replaced.
  for (const auto& row : rows) EXPECT_EQ(abbreviatedPath(row.path, "/home/me"), row.shown) << row.path;
  EXPECT_EQ(SettingsView::versionLine("0.1.0"), "Version 0.1.0");
  EXPECT_EQ(SettingsView::versionLine(""), std::nullopt);
  EXPECT_EQ(SettingsView::folderName("/home/me/Downloads/"), "Downloads");
}

TEST(SettingsViewTest, RowsReadAndWriteTheirKeys) {
  Motion::setReducesMotion(true);
  Sandbox sandbox;
  QSettings defaults(sandbox.file("Tessik.conf"), QSettings::IniFormat);
  AppSettings settings(defaults);
  const QString downloads = QDir::homePath() + "/Downloads";
  settings.setSaveDirectory(downloads);
  int abouts = 0;
  auto* models = new QWidget;
  models->setFixedHeight(120);
  SettingsView view(settings, models, [&] { ++abouts; });
  view.resize(900, 1100);
  view.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(view.saveToRow()->detailView()->text(), "~/Downloads");
  // The first option carries the name of the save folder, its last path part, and must change to
  // Exports when another folder is chosen.
  EXPECT_EQ(view.outputSelect()->options()[0].label, "Downloads");

  const QString chosen = sandbox.file("Movies/Exports");
  settings.setFolderChooser([&](const FolderPanel& panel) -> std::optional<QString> {
    EXPECT_EQ(panel.prompt, "Choose");
    return chosen;
  });
  QTest::mouseClick(view.changeButton(), Qt::LeftButton);
  // Read from the QSettings directly, which shows that the choice was stored under its key and not
  // just kept in the settings object.
  EXPECT_EQ(defaults.value("downloadDirectory").toString(), chosen);
  EXPECT_EQ(view.outputSelect()->options()[0].label, "Exports");
  // An empty optional stands for a cancelled panel: the folder chosen before must stay.
  settings.setFolderChooser([](const FolderPanel&) { return std::optional<QString>(); });
  QTest::mouseClick(view.changeButton(), Qt::LeftButton);
  EXPECT_EQ(settings.saveDirectory(), chosen);

  const struct {
    TessikSwitch* control;
    const char* key;
  } switches[] = {{view.askSwitch(), "asksWhereToSave"}, {view.togetherSwitch(), "moveCaptionsTogether"}};
  // The sandbox starts without these keys and both switches start off, so the first click stores
  // true and the second puts it back to false.
  for (const auto& row : switches) {
    SCOPED_TRACE(row.key);
    QTest::mouseClick(row.control, Qt::LeftButton);
    EXPECT_TRUE(defaults.value(row.key).toBool());
    QTest::mouseClick(row.control, Qt::LeftButton);
    EXPECT_FALSE(defaults.value(row.key).toBool());
  }
  // The other direction: the value is set on the settings, not through the select, and the open
  // view must follow without being built again.
  settings.setOutputLocation(OutputLocation::original);
  EXPECT_EQ(view.outputSelect()->value().toString(), "original");
  EXPECT_EQ(defaults.value("outputLocation").toString(), "original");

  // Anywhere in the About row opens the card.
  QTest::mouseClick(view.aboutRow(), Qt::LeftButton, {}, QPoint(view.aboutRow()->width() / 2, 10));
  EXPECT_EQ(abouts, 1);
  EXPECT_FALSE(TestSupport::writePicture(&view, "settings.png", Theme::panel).isEmpty());
  Motion::setReducesMotion(false);
}

TEST(SettingsViewTest, RowsPaintNothingOutsideThePanelsRoundedCorners) {
  SettingsSection section(QStringLiteral("Files"));
  auto* first = new SettingsRow(QStringLiteral("Save to"), QStringLiteral("~/Downloads"), nullptr);
  auto* second = new SettingsRow(QStringLiteral("Save finished files"), std::nullopt, nullptr);
  auto* last = new ActionRow(QStringLiteral("About"), IconName::chevronRight);
  for (QWidget* row : {static_cast<QWidget*>(first), static_cast<QWidget*>(second), static_cast<QWidget*>(last)})
    section.addRow(row);
  section.resize(400, section.sizeHint().height());
  section.show();
  QCoreApplication::processEvents();
  SectionPanel* panel = section.panel();
  // bottom() is the last row of pixels inside the widget, hence the 1. If the last row did not
  // reach the panel's edge, its fill could not touch the rounded corners and the check below would
  // prove nothing.
  ASSERT_EQ(last->geometry().bottom(), panel->height() - 1);
  // A pressed action row shows its hover fill; the last row's fill keeps to the bottom corners.
  QTest::mousePress(last, Qt::LeftButton, {}, QPoint(last->width() / 2, last->height() / 2));
  // Drawn between press and release, because the fill under test shows only while the row is
  // pressed.
  const QImage image = TestSupport::overMarker(*panel);
  QTest::mouseRelease(last, Qt::LeftButton, {}, QPoint(last->width() / 2, last->height() / 2));
  EXPECT_EQ(TestSupport::paintedCorners(image), QList<QPoint>());
  const int w = image.width();
  // Between two rows the hairline lies over the card colour; the pressed row is filled.
  const QColor card = image.pixelColor(w / 2, second->y() + second->height() / 2);
  // The top pixel line of the second row is where the hairline runs. The card colour itself was
  // taken from the middle of that same row.
  EXPECT_NE(image.pixelColor(w / 2, second->y()), card);
  EXPECT_NE(image.pixelColor(w / 2, last->y() + last->height() / 2), card);
}

TEST(AboutDialogTest, BalancedWidthKeepsTheLineCountAsNarrowAsItCan) {
  // A text 600 wide in all, wrapping into lines of at most the width.
  const auto heightAt = [](double w) { return std::ceil(600 / w) * 20; };
  // Within a point of the narrowest width with the same line count, rounded up.
  const struct {
    double width;
    double narrowest;
  } rows[] = {{400, 300}, {1000, 600}, {700, 600}};
  // At 400 the text takes ceil(600 / 400) = 2 lines, and 300 is the least width that still gives
  // 2. At 1000 and at 700 it takes one line, which needs 600.
  for (const auto& row : rows) {
    const double w = balancedWidth(row.width, heightAt);
    EXPECT_GE(w, row.narrowest) << row.width;
    EXPECT_LE(w, row.narrowest + 1) << row.width;
    EXPECT_EQ(w, std::ceil(w));
  }
  // Never below half the width.
  const double half = balancedWidth(500, [](double w) { return w < 100 ? 40.0 : 20.0; });
  // This text stays on one line down to 100, but the search stops at half of 500.
  EXPECT_GE(half, 250);
  EXPECT_LE(half, 251);
  // With no width or an unbounded one there is nothing to balance, and the value comes back as it
  // went in.
  EXPECT_EQ(balancedWidth(0, heightAt), 0);
  EXPECT_TRUE(std::isinf(balancedWidth(INFINITY, heightAt)));
}

TEST(AboutDialogTest, EscapeReturnTheBackdropAndCloseAllClose) {
  Motion::setReducesMotion(true);
  QWidget host;
  host.resize(900, 700);
  host.show();
  enum class Way { escape, enter, backdrop, button };
  // Each way gets a fresh dialog and must call back exactly once. The callback only counts, so the
  // dialog stays up until the test deletes it, which is why the picture can still be taken after
  // the click.
  for (Way way : {Way::escape, Way::enter, Way::backdrop, Way::button}) {
    int closes = 0;
    auto* dialog = new AboutDialog(&host, [&] { ++closes; });
    dialog->show();
    QCoreApplication::processEvents();
    switch (way) {
      case Way::escape: QTest::keyClick(dialog, Qt::Key_Escape); break;
      case Way::enter: QTest::keyClick(dialog, Qt::Key_Return); break;
      case Way::backdrop: QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(10, 10)); break;
      // Picks the close button by its place as the last TessikButton found in the card, so adding
      // another one after it would break this.
      case Way::button: QTest::mouseClick(dialog->card()->findChildren<TessikButton*>().last(), Qt::LeftButton); break;
    }
    EXPECT_EQ(closes, 1) << int(way);
    if (way == Way::button) {
      EXPECT_FALSE(TestSupport::writePicture(&host, "about.png", Theme::panel).isEmpty());
    }
    delete dialog;
  }
  Motion::setReducesMotion(false);
}

TEST(AboutDialogTest, LinkUnderlineEasesUpWithHoverAndBack) {
  QWidget host;
  AboutLink& link = *new AboutLink("Privacy", QUrl("https://example.invalid/privacy"), &host);
  link.resize(link.sizeHint());
  host.resize(link.size() + QSize(20, 0));
  host.show();
  EXPECT_DOUBLE_EQ(link.underline(), 0.3);
  // Turns the underline's strength into a fraction of the way: from 0.3 to 1.0, a strength of 0.65
  // is 0.5. Once the end value is reached there is no progress to report.
  const auto progress = [&](double from, double to) {
    return [&link, from, to]() -> std::optional<double> {
      if (link.underline() == to) return std::nullopt;
      return (link.underline() - from) / (to - from);
    };
  };
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  const TestSupport::Film up = TestSupport::film(&host, "about-link-underline", [&] { QCoreApplication::sendEvent(&link, &enter); },
                                    progress(0.3, 1.0), [&] { return link.underline() == 1.0; });
  TestSupport::expectMotion(up, link.geometry());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&link, &leave);
  EXPECT_GT(link.underline(), 0.3);  // it eases back, not jumps
  EXPECT_TRUE(QTest::qWaitFor([&] { return link.underline() == 0.3; }, 2000));
}

TEST(SettingsViewTest, SaveFolderDetailIsShortenedInTheMiddle) {
  const QString folder = QStringLiteral("~/Videos/Projects/Summer holiday on the coast/Exports/Final cut");
  SettingsRow row(QStringLiteral("Save to"), folder, new TessikButton("Change…", TessikButton::Variant::secondary, TessikButton::Size::sm));
  row.resize(260, 50);
  row.show();
  QCoreApplication::processEvents();
  TextView* detail = row.detailView();
  ASSERT_TRUE(detail);
  // The expected text is shortened with the label's own font and width, so the test does not
  // depend on which font is installed.
  const QString shown = AlloText::elided(folder, detail->laidOut().font(), detail->width(), Qt::ElideMiddle);
  // The path must really be too long for the row, or the rest would pass without any shortening.
  ASSERT_NE(shown, folder);
  EXPECT_TRUE(shown.startsWith(QStringLiteral("~/Videos")));
  EXPECT_TRUE(shown.endsWith(QStringLiteral("Final cut")));
  QList<quint32> drawn, expected;
  for (const QGlyphRun& run : detail->laidOut().glyphRuns()) drawn += run.glyphIndexes();
  for (const QGlyphRun& run : AlloText(shown, detail->laidOut().font(), {}).glyphRuns()) expected += run.glyphIndexes();
  // Compares the glyphs laid out for drawing, since the label's full text would not tell whether
  // it was shortened. The tooltip keeps the whole path.
  EXPECT_EQ(drawn, expected);
  EXPECT_EQ(detail->toolTip(), folder);
}
