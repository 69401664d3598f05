/*
 * Ties the extension lists, the lookup from an extension to its kind and the kinds' names to one
 * another. A table pins single lookups, then every listed extension goes back through the same
 * lookup, so list and lookup can't drift apart unnoticed. Names are checked by turning a kind into
 * text and back.
 */
#include "Features/Files/MediaKind.h"

#include <gtest/gtest.h>

#include <QSet>

TEST(MediaKindTest, ExtensionLookupIgnoresCaseAndNeedsTheBareExtension) {
  const struct {
    const char* extension;
    std::optional<MediaKind> kind;
  } rows[] = {
      {"MP4", MediaKind::video}, {"Mov", MediaKind::video},  {"M2TS", MediaKind::video},
      {"ts", MediaKind::video},  {"M4A", MediaKind::audio},  {"ac3", MediaKind::audio},
      {"mka", MediaKind::audio}, {"JPG", MediaKind::image},  {"HEIC", MediaKind::image},
      {"jxl", MediaKind::image}, {"", std::nullopt},         {"txt", std::nullopt},
      {"srt", std::nullopt},     {".mp4", std::nullopt},     {"mp4 ", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.extension);
    EXPECT_EQ(mediaKindFromExtension(QString::fromUtf8(row.extension)), row.kind);
  }
}

TEST(MediaKindTest, ExtensionListsHaveTheirSizesAndDoNotOverlap) {
  // Shared by the three kinds, so an extension that repeats within a list or turns up in a second
  // one fails: 15 + 14 + 16 must give 45 different entries.
  QSet<QString> seen;
  const std::pair<MediaKind, int> sizes[] = {{MediaKind::video, 15}, {MediaKind::audio, 14}, {MediaKind::image, 16}};
  for (const auto& [kind, size] : sizes) {
    SCOPED_TRACE(toString(kind).toStdString());
    EXPECT_EQ(extensions(kind).size(), size);
    for (const QString& e : extensions(kind)) {
      EXPECT_EQ(e, e.toLower());
      EXPECT_FALSE(seen.contains(e)) << e.toStdString();
      seen.insert(e);
      EXPECT_EQ(mediaKindFromExtension(e), kind);
    }
  }
}

TEST(MediaKindTest, RawValuesRoundTripAndUnknownNamesGiveNothing) {
  for (MediaKind kind : allMediaKinds) EXPECT_EQ(mediaKindFrom(toString(kind)), kind);
  for (const char* name : {"Video", "", "movie"}) EXPECT_EQ(mediaKindFrom(QString::fromUtf8(name)), std::nullopt);
}
