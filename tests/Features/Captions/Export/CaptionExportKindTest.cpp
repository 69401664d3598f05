/*
 * Checks how a CaptionExportKind maps to a file extension, a name suffix and a label, how kinds
 * compare, and how subtitle formats are parsed from text. The mapping runs from a table that
 * covers both video containers, the four subtitle formats and the overlay; the rest are plain
 * tests.
 */
#include "Features/Captions/Export/CaptionExportKind.h"

#include <gtest/gtest.h>

namespace {

VideoExportOptions mov() {
  VideoExportOptions o;
  o.container = VideoContainer::mov;
  return o;
}

struct KindRow {
  const char* name;
  CaptionExportKind kind;
  const char* extension;
  const char* suffix;
  const char* namedSuffix;
  const char* label;
};

class CaptionExportKindTest : public testing::TestWithParam<KindRow> {};

TEST_P(CaptionExportKindTest, ExtensionSuffixAndLabelFollowTheKind) {
  const KindRow& row = GetParam();
  EXPECT_EQ(row.kind.fileExtension(), row.extension);
  EXPECT_EQ(row.kind.nameSuffix(false), row.suffix);
  EXPECT_EQ(row.kind.nameSuffix(true), row.namedSuffix);
  EXPECT_EQ(row.kind.label(), row.label);
}

// nameSuffix(true) is empty for a video but not for an overlay, so a MOV video and an overlay with
// the same stem still get different names.
INSTANTIATE_TEST_SUITE_P(
    Rows, CaptionExportKindTest,
    testing::Values(KindRow{"Mp4", CaptionExportKind::video({}), "mp4", " (captions)", "", "MP4 with captions"},
                    KindRow{"Mov", CaptionExportKind::video(mov()), "mov", " (captions)", "", "MOV with captions"},
                    KindRow{"Srt", CaptionExportKind::subtitle(SubtitleFormat::srt), "srt", "", "", "SRT"},
                    KindRow{"Vtt", CaptionExportKind::subtitle(SubtitleFormat::vtt), "vtt", "", "", "WebVTT"},
                    KindRow{"Ass", CaptionExportKind::subtitle(SubtitleFormat::ass), "ass", "", "", "ASS"},
                    KindRow{"Txt", CaptionExportKind::subtitle(SubtitleFormat::txt), "txt", "", "", "Text"},
                    KindRow{"Overlay", CaptionExportKind::overlay(), "mov", " (captions overlay)", " (captions overlay)",
                            "Transparent captions"}),
    [](const testing::TestParamInfo<KindRow>& info) { return std::string(info.param.name); });

TEST(CaptionExportKindEqualityTest, SameCaseWithEqualPayloadsOnly) {
  VideoExportOptions small;
  small.quality = ExportQuality::size;
  small.megabytes = 10;
  // Just the megabytes differ, 10 against 8, so equality has to look into the payload and not stop
  // at the case.
  VideoExportOptions smaller = small;
  smaller.megabytes = 8;
  EXPECT_NE(CaptionExportKind::video(small), CaptionExportKind::video(smaller));
  EXPECT_EQ(CaptionExportKind::video(small), CaptionExportKind::video(small));
  EXPECT_NE(CaptionExportKind::subtitle(SubtitleFormat::srt), CaptionExportKind::subtitle(SubtitleFormat::vtt));
  EXPECT_EQ(CaptionExportKind::overlay(), CaptionExportKind::overlay());
  // Both write a .mov file, so equal extensions must not make two kinds equal.
  EXPECT_NE(CaptionExportKind::overlay(), CaptionExportKind::video(mov()));
}

TEST(SubtitleFormatTest, AcceptsExactlyTheFourRawValues) {
  for (SubtitleFormat f : allSubtitleFormats) EXPECT_EQ(subtitleFormatFrom(toString(f)), f);
  // Matching is exact: upper case, a leading dot, a label's wording and the empty string are
  // refused rather than mapped to the nearest format.
  for (const char* bad : {"SRT", "webvtt", ".srt", "", "text"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(subtitleFormatFrom(QString::fromLatin1(bad)), std::nullopt);
  }
  // A JSON number is refused, even though 3 would fit as an index into four formats.
  EXPECT_EQ(subtitleFormatFromJson(QJsonValue(3)), std::nullopt);
}

}
