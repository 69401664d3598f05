/*
 * Checks two plain properties of an export job: the label that follows from its plan's kind, and
 * the state of a fresh job.
 */
#include "Features/Captions/Store/CaptionExportJob.h"

#include <gtest/gtest.h>

namespace {

TEST(CaptionExportJobTest, LabelNamesThePlansOutputKind) {
  VideoExportOptions mov;
  mov.container = VideoContainer::mov;
  struct Row { CaptionExportKind kind; const char* label; };
  for (const Row& row : {Row{CaptionExportKind::video(mov), "MOV with captions"},
                         Row{CaptionExportKind::video({}), "MP4 with captions"},
                         Row{CaptionExportKind::subtitle(SubtitleFormat::vtt), "WebVTT"},
                         Row{CaptionExportKind::overlay(), "Transparent captions"}}) {
    SCOPED_TRACE(row.label);
    CaptionExportJob job;
    job.plan.kind = row.kind;
    EXPECT_EQ(job.label(), row.label);
  }
}

TEST(CaptionExportJobTest, NewJobIsQueuedWithoutRunOrProgress) {
  const CaptionExportJob job;
  // Zero means that no run has started; progress, file and error are empty, which differs from a
  // progress of 0.
  EXPECT_EQ(job.run, 0);
  EXPECT_EQ(job.pass, 0);
  EXPECT_EQ(job.phase, JobPhase::queued);
  EXPECT_FALSE(job.progress);
  EXPECT_FALSE(job.outputURL);
  EXPECT_FALSE(job.error);
}

}
