/*
 * Checks how dragged URLs and the page shown turn into a DropOffer, and which drop action the drag
 * is answered with. DropOffer::make() sorts the URLs into accepted and skipped ones and picks a
 * target, from which the title and detail texts follow. DropCatcher::answer() then weighs such an
 * offer, or none at all, against the actions the drag source allows.
 */
#include "Features/DropCatcher.h"
#include "Features/DropOffer.h"

#include <gtest/gtest.h>

namespace {

// The files are never created, so the expected results rest on the names alone.
QUrl file(const QString& name) { return QUrl::fromLocalFile("/media/" + name); }

}

TEST(DropOfferTest, SortsTheDraggedFilesForThePageShown) {
  using Kind = DropOffer::Target::Kind;
  // With several files accepted the detail gives counts: three URLs with one picture read "2
  // files, 1 skipped". With just one accepted its name is shown instead, as in "clip.mov, 2
  // skipped".
  const struct {
    const char* name;
    QList<QUrl> urls;
    Tab tab;
    DropOffer::Target target;
    int accepted;
    QString title;
    QString detail;
  } rows[] = {
      {"video", {file("Talk.MOV")}, Tab::captions, DropOffer::Target::tool(Tab::captions), 1, "Drop to add captions",
       "Talk.MOV"},
      {"audio on settings", {file("voice.m4a")}, Tab::settings, DropOffer::Target::tool(Tab::captions), 1,
       "Drop to add captions", "voice.m4a"},
      {"mixed", {file("a.mp4"), file("b.mkv"), file("c.png")}, Tab::captions, DropOffer::Target::tool(Tab::captions), 2,
       "Drop to add captions", "2 files, 1 skipped"},
      {"one video and a note", {file("clip.mov"), file("notes.txt"), file("x.doc")}, Tab::captions,
       DropOffer::Target::tool(Tab::captions), 1, "Drop to add captions", "clip.mov, 2 skipped"},
      {"images on captions", {file("a.png"), file("b.jpg")}, Tab::captions,
       DropOffer::Target::refused(Tab::captions, MediaKind::image), 0, "Captions doesn't take images",
       "Only video and audio work here."},
      {"one image on history", {file("a.png")}, Tab::history, DropOffer::Target::none(), 0,
       "Tessik can't open this file", "Only video and audio work here."},
      {"images on history", {file("a.png"), file("b.gif")}, Tab::history, DropOffer::Target::none(), 0,
       "Tessik can't open these files", "Only video and audio work here."},
      {"none", {file("notes.txt")}, Tab::captions, DropOffer::Target::none(), 0, "Tessik can't open this file",
       "Only video and audio work here."},
      {"no extension", {file("README")}, Tab::history, DropOffer::Target::none(), 0, "Tessik can't open this file",
       "Only video and audio work here."},
      // Only local files count: a web address is skipped like an unknown file.
      {"web video", {QUrl("https://example.com/a.mp4"), file("b.mp4")}, Tab::captions,
       DropOffer::Target::tool(Tab::captions), 1, "Drop to add captions", "b.mp4, 1 skipped"},
      {"names with shell syntax", {file("$(rm -rf ~)\n\"x\";.mp4")}, Tab::captions,
       DropOffer::Target::tool(Tab::captions), 1, "Drop to add captions", "$(rm -rf ~)\n\"x\";.mp4"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto offer = DropOffer::make(row.urls, row.tab);
    // Stops here when there is no offer, because the checks below dereference it.
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->target, row.target);
    EXPECT_EQ(offer->urls.size(), row.accepted);
    // The total counts skipped URLs as well, while the offer's own list keeps only the accepted
    // ones.
    EXPECT_EQ(offer->total, row.urls.size());
    EXPECT_EQ(offer->title(), row.title);
    EXPECT_EQ(offer->detail(), row.detail);
  }
  // No URLs give no offer at all, unlike unusable files, which give an offer with a title that
  // says so.
  EXPECT_FALSE(DropOffer::make({}, Tab::captions));
  EXPECT_NE(DropOffer::make({file("a.png")}, Tab::captions)->target.kind, Kind::tool);
}

TEST(DropOfferTest, TheDropIsAnsweredWithCopyThenLinkAndNothingForARefusal) {
  const auto taken = DropOffer::make({QUrl::fromLocalFile("/m/a.mp4")}, Tab::captions);
  const auto refused = DropOffer::make({QUrl::fromLocalFile("/m/a.png")}, Tab::captions);
  // Copy wins whenever it is allowed, and link is used when copy isn't. A source that allows only
  // a move is ignored, since a move would let it remove the original file.
  const struct {
    std::optional<DropOffer> offer;
    Qt::DropActions allowed;
    Qt::DropAction answer;
  } rows[] = {
      {taken, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction},
      {taken, Qt::LinkAction, Qt::LinkAction},
      {taken, Qt::MoveAction, Qt::IgnoreAction},
      {refused, Qt::CopyAction, Qt::IgnoreAction},
      {std::nullopt, Qt::CopyAction, Qt::IgnoreAction},
  };
  for (const auto& row : rows) EXPECT_EQ(DropCatcher::answer(row.offer, row.allowed), row.answer);
}
