/*
 * Draws the kit's widgets in chosen states into two pictures for a person to look at. The first
 * test fills a Gallery section by section, bringing about hover and press with KitEvents and real
 * focus; the second paints three states of the confirmation dialog side by side on one sheet. The
 * checks are few: that the pictures were written and that the dialog stands at full scale. The
 * frozen frame clock and the reduced motion are shared settings, so each test undoes what it set
 * at its end.
 */
#include "Components/BirdMark.h"
#include "Components/ConfirmDialog.h"
#include "Components/EmptyPanelState.h"
#include "Components/FrameClock.h"
#include "Components/HoverRow.h"
#include "Components/Icon.h"
#include "Components/InstantHover.h"
#include "Components/LocalThumbnail.h"
#include "Components/PanelHeader.h"
#include "Components/ProgressRing.h"
#include "Components/SectionPanel.h"
#include "Components/SegmentedSwitch.h"
#include "Components/StatusLine.h"
#include "Components/TessikBadge.h"
#include "Components/TessikButton.h"
#include "Components/TessikCheckbox.h"
#include "Components/TessikIconButton.h"
#include "Components/TessikPanel.h"
#include "Components/TessikProgress.h"
#include "Components/TessikSelect.h"
#include "Components/TessikSpinner.h"
#include "Components/TessikSwitch.h"
#include "Components/TextView.h"
#include "Core/Motion.h"
#include "Core/Theme.h"

#include "Components/KitEvents.h"
#include "Support/Gallery.h"
#include "Support/Sandbox.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QMenu>
#include <QVBoxLayout>

#include <memory>
#include <tuple>
#include <vector>

namespace {

using TestSupport::Gallery;
using TestSupport::Picture;

void settle(FilledPressButton* b) {
  TestSupport::waitUntil([&] { return b->pressScale() == (b->isDown() ? 0.97 : 1.0); }, 1000);
}

}

TEST(KitGalleryTest, WritesTheKitGallery) {
  // Holds animated widgets such as the spinners at one moment, so the picture doesn't depend on
  // when it is taken.
  FrameClock::freezeForTesting(0.2);
  Gallery g(1100);

  g.section("Buttons");
  // The order matters: the loop below starts a new row at index 2, which puts primary and
  // secondary on one row, ghost and destructive on the next.
  const std::pair<TessikButton::Variant, QString> variants[] = {
      {TessikButton::Variant::primary, "Primary"},
      {TessikButton::Variant::secondary, "Secondary"},
      {TessikButton::Variant::ghost, "Ghost"},
      {TessikButton::Variant::destructive, "Delete"}};
  for (TessikButton::Size size : {TessikButton::Size::md, TessikButton::Size::sm}) {
    for (int v = 0; v < 4; ++v) {
      const auto& [variant, label] = variants[v];
      if (v == 2) g.newRow();
      // States 0 to 3 are rest, hover, pressed and disabled, in the order the caption below gives
      // them.
      for (int state = 0; state < 4; ++state) {
        auto* b = g.place(new TessikButton(label, variant, size), state == 3 ? 28 : 8);
        if (state == 1) KitEvents::hover(b, QRectF(b->rect()).center());
        if (state == 2) {
          KitEvents::hover(b, QRectF(b->rect()).center());
          // There is no release, so the button stays down until the gallery is saved.
          KitEvents::press(b, QRectF(b->rect()).center());
          settle(b);
        }
        if (state == 3) b->setEnabled(false);
      }
    }
    g.newRow();
  }
  g.caption("rest · hover · pressed · disabled, in md and sm");
  g.newRow();
  auto* wide = g.placeSized(new TessikButton("Expanding button", TessikButton::Variant::secondary), QSize(320, 36));
  wide->setExpands(true);
  for (IconName icon : {IconName::pencil, IconName::trash, IconName::settings, IconName::close}) {
    auto* b = g.place(new TessikIconButton(icon, 14, 28, "Help"), 8);
    if (icon == IconName::trash) KitEvents::hover(b, {14, 14});
  }
  g.newRow();

  // Kept in a variable because the focus is given at the very end, after the popup further down
  // has come and gone.
  auto* focused = g.place(new TessikButton("Keyboard focus", TessikButton::Variant::secondary));
  g.newRow();

  g.section("Icons");
  int n = 0;
  for (IconName icon : allIconNames()) {
    g.place(new Icon(icon, 20, Theme::textSecondary), 14);
    // Breaks the row after every 19th icon. The 37 icons that IconsTest counts make rows of 19 and
    // 18.
    if (++n % 19 == 0) g.newRow();
  }
  g.newRow();
  g.place(new Icon(IconName::check, 20, Theme::success), 14);
  g.place(new Icon(IconName::alertCircle, 20, Theme::danger), 14);
  g.place(new Icon(IconName::info, 20, Theme::iconMuted), 14);
  g.place(new Icon(IconName::captions, 20, Theme::brand), 14);
  g.place(new BirdMark(20), 14);
  g.place(new BirdMark(40), 14);
  g.place(new BirdMark(64), 14);
  g.newRow();

  g.section("Panels, headers and badges");
  auto* panel = g.placeSized(new SectionPanel, QSize(480, 160));
  panel->addWidget(new PanelHeader("Recent exports", 12, new TessikIconButton(IconName::dots, 14, 28, "More")));
  panel->addWidget(new PanelHeader("Nothing counted", 0));
  auto* badgeRow = new QWidget;
  badgeRow->setFixedSize(300, 40);
  // badgeRow has no layout, so its badges must be moved and given their size by hand.
  auto* badge = new TessikBadge("Recommended", badgeRow);
  badge->move(16, 10);
  badge->resize(badge->sizeHint());
  auto* badge2 = new TessikBadge("English only", badgeRow);
  badge2->move(130, 10);
  badge2->resize(badge2->sizeHint());
  panel->addWidget(badgeRow);
  auto* big = g.placeSized(new SectionPanel, QSize(300, 160));
  big->addWidget(new PanelHeader("Queue", 1234));
  g.newRow();

  g.section("Status lines");
  for (auto [tone, text] : std::vector<std::pair<StatusLine::Tone, QString>>{
           {StatusLine::Tone::plain, "Plain: 3 of 12 files"},
           {StatusLine::Tone::success, "Saved 1080 frames"},
           {StatusLine::Tone::failure, "Tessik couldn't read this video. The file may be damaged."},
           {StatusLine::Tone::note, "Runs on this computer only"}}) {
    auto* line = g.place(new StatusLine(text, tone));
    // The height is worked out for a width of 240, so a message too long for one line gets the
    // room to wrap.
    line->resize(240, line->heightForWidth(240));
  }
  g.newRow();

  g.section("Progress");
  for (double v : {0.0, 0.25, 0.66, 1.0}) g.place(new ProgressRing(v, 28, 3));
  g.place(new ProgressRing(std::nullopt, 28, 3));
  g.place(new ProgressRing(0.4, 16, 2.5));
  for (double size : {8.0, 14.0, 20.0, 32.0}) g.place(new TessikSpinner(Theme::brand, size));
  g.place(new TessikSpinner(Theme::ink, 20));
  g.newRow();
  // Beside empty and half full, this covers a value beyond the full 1.0 and no value at all.
  for (std::optional<double> v : {std::optional<double>(0.0), std::optional<double>(0.5), std::optional<double>(2.0),
                                  std::optional<double>()}) {
    auto* bar = g.placeSized(new TessikProgress(v, 6), QSize(220, 6), 24);
    bar->setValue(v);
  }
  g.newRow();

  g.section("Selects and segmented switches");
  const std::vector<SelectOption> models{{0, "Fast"}, {1, "Balanced"}, {2, "Studio"}};
  g.place(new TessikSelect("Model", 1, models, true, nullptr));
  g.place(new TessikSelect("Model", 2, models, false, nullptr));
  auto* hovered = g.place(new TessikSelect("Quality", 0, {{0, "Best quality, larger file"}}, true, nullptr));
  KitEvents::hover(hovered, QRectF(hovered->rect()).center());
  // The options have the values 0 to 2, so 9 matches none of them.
  g.place(new TessikSelect("Case", 9, models, true, nullptr));
  g.caption("label shown · hidden · hovered · no matching option");
  g.newRow();
  auto* open = g.place(new TessikSelect("Model", 1, models, true, nullptr));
  // The menu is a window of its own and would be missing from a picture of the host. It is opened,
  // given a turn of the event loop, grabbed as an image and placed as a Picture, then closed so
  // that it doesn't hold on to the input.
  open->openMenu();
  QCoreApplication::processEvents();
  g.place(new Picture(open->menu()->grab().toImage()));
  open->menu()->close();
  g.newRow();
  g.place(new SegmentedSwitch({{0, "Captions", IconName::captions}, {1, "History", IconName::clock},
                               {2, "Settings", IconName::settings}},
                              0, nullptr));
  g.place(new SegmentedSwitch({{0, "MP4"}, {1, "MOV"}}, 1, nullptr));
  // Value 7 belongs to none of the four segments: the switch with a value it doesn't offer.
  g.place(new SegmentedSwitch({{0, "9:16"}, {1, "1:1"}, {2, "4:5"}, {3, "16:9"}}, 7, nullptr));
  g.newRow();

  g.section("Switches, check boxes, rows and thumbnails");
  g.place(new TessikSwitch("On", true));
  g.place(new TessikSwitch("Off", false));
  auto* disabled = g.place(new TessikSwitch("Disabled", true));
  disabled->setEnabled(false);
  g.place(new TessikCheckToggle("Burn in captions", true), 24);
  g.place(new TessikCheckToggle("Transparent overlay", false), 24);
  g.newRow();
  QImage frame(320, 180, QImage::Format_RGB32);
  {
    // The inner block ends the painter before the frame is handed to a thumbnail; an image
    // shouldn't be passed on while it is still being painted.
    QPainter p(&frame);
    QLinearGradient gradient(0, 0, 320, 180);
    gradient.setColorAt(0, Theme::azure);
    gradient.setColorAt(1, Theme::brand);
    p.fillRect(frame.rect(), gradient);
  }
  g.place(new LocalThumbnail(frame, IconName::video, 64));
  g.place(new LocalThumbnail(std::nullopt, IconName::video, 64));
  g.place(new LocalThumbnail(std::nullopt, IconName::headphones, 96));
  for (bool hover : {false, true}) {
    auto* row = g.placeSized(new HoverRow, QSize(300, 56));
    row->addWidget(new LocalThumbnail(std::nullopt, IconName::file, 48));
    row->addWidget(new TextView(hover ? "Hovered row" : "Resting row", TypeStyle::bodyMedium, Theme::ink));
    row->addStretch();
    row->addWidget(new TessikIconButton(IconName::close, 12, 24, "Remove"));
    // The middle of the 300 by 56 row.
    if (hover) KitEvents::hover(row, {150, 28});
  }
  g.newRow();

  g.section("Empty panel");
  auto* empty = g.placeSized(new SectionPanel, QSize(520, 300));
  empty->addWidget(new EmptyPanelState(PetScene::Name::nest, "No exports yet",
                                       QString("Finished videos and subtitle files show up here, newest first.")));
  // The first item is the EmptyPanelState added just above. It is given the panel's full width of
  // 520.
  empty->contentLayout()->itemAt(0)->widget()->setFixedWidth(520);

  // Last, so no later popup takes the focus away again.
  g.host()->activateWindow();
  QApplication::setActiveWindow(g.host());
  // The reason must be a keyboard one: focus for other reasons draws no ring, and the ring is what
  // this button is here to show.
  focused->setFocus(Qt::TabFocusReason);
  const QString path = g.save("kit-gallery.png");
  FrameClock::freezeForTesting(std::nullopt);
  // The width is the one given to the Gallery. An image that can't be read has width 0, so a
  // failed save is caught here as well.
  EXPECT_TRUE(QImage(path).width() == 1100);
}

TEST(KitGalleryTest, WritesTheConfirmationDialogInItsStates) {
  FrameClock::freezeForTesting(0.2);
  // Without an entrance animation the dialog card is at its final scale when it is rendered; the
  // check on cardScale in the loop relies on this.
  Motion::setReducesMotion(true);
  // Room for three pages of 520 by 360 next to each other, drawn at x = 0, 520 and 1040.
  QImage sheet(3 * 520, 360, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&sheet);
  const std::tuple<bool, std::optional<QString>, QString> states[] = {
      {false, std::nullopt, "idle"},
      {true, std::nullopt, "busy"},
      {false, QString("Tessik couldn't clear the history. Try again."), "error"}};
  int x = 0;
  for (const auto& [busy, error, name] : states) {
    // A new page for each state. It lives on the stack and takes its child widgets with it at the
    // end of the round, so nothing carries over to the next state.
    QWidget page;
    page.resize(520, 360);
    page.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Theme::panel);
    page.setPalette(palette);
    auto* panel = new SectionPanel(&page);
    panel->setGeometry(24, 24, 472, 312);
    panel->addWidget(new PanelHeader("History", 3));
    page.show();
    auto* dialog = new ConfirmDialog(&page, "Clear history?",
                                     "Every finished export will be removed from the list. The files stay where they are.",
                                     "Clear", busy, error, [] {}, [] {});
    dialog->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->cardScale(), 1.0) << name.toStdString();
    page.render(&painter, QPoint(x, 0));
    x += 520;
  }
  // The painter must let go of the sheet before the sheet is saved.
  painter.end();
  Motion::setReducesMotion(false);
  FrameClock::freezeForTesting(std::nullopt);
  EXPECT_FALSE(TestSupport::savePicture(sheet, "dialog-confirm.png").isEmpty());
}
