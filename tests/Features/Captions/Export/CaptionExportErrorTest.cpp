/*
 * Pins the sentence, the failure kind and the byte target that CaptionExportError carries when
 * made by tooSmall, failed or noVideo.
 */
#include "Features/Captions/Export/CaptionExportError.h"

#include <gtest/gtest.h>

namespace {

// Units step by 1000, with one decimal that is dropped when it is zero: 50,000,000 reads 50 MB and
// 8,500,000 reads 8.5 MB. 1,050,000 is 1.05 MB and rounds up to 1.1, and 999 stays in bytes.
TEST(CaptionExportErrorTest, TooSmallNamesTheTargetWithoutATrailingPointZero) {
  struct Row { std::int64_t bytes; const char* size; };
  for (const Row& row : {Row{50'000'000, "50 MB"}, Row{8'500'000, "8.5 MB"}, Row{150'000'000, "150 MB"},
                         Row{1'000'000'000, "1 GB"}, Row{10'000'000, "10 MB"}, Row{999, "999 B"},
                         Row{1'050'000, "1.1 MB"}}) {
    SCOPED_TRACE(row.bytes);
    const CaptionExportError error = CaptionExportError::tooSmall(row.bytes);
    EXPECT_EQ(error.kind(), CaptionExportFailure::tooSmall);
    EXPECT_EQ(error.targetBytes(), row.bytes);
    EXPECT_EQ(error.message(), QStringLiteral("This video can't get under %1. Try a larger size.").arg(row.size));
  }
}

TEST(CaptionExportErrorTest, FailedCarriesItsMessageAndNoVideoHasItsSentence) {
  EXPECT_EQ(CaptionExportError::failed("Tessik couldn't finish the file.").message(), "Tessik couldn't finish the file.");
  EXPECT_EQ(CaptionExportError::failed("x").kind(), CaptionExportFailure::failed);
  const CaptionExportError none = CaptionExportError::noVideo();
  EXPECT_EQ(none.kind(), CaptionExportFailure::noVideo);
  EXPECT_STREQ(none.what(), "This file has no picture to put captions on.");
}

}
