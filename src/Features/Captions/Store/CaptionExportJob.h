#pragma once

#include "Features/Captions/Export/CaptionExportPlan.h"
#include "Features/Files/JobPhase.h"

#include <QImage>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

// One export of one document to one output kind, with its frozen plan and progress.
struct CaptionExportJob {
  QUuid id;
  QUuid projectID;
  QString filename;                 // the document's display name, else its file's name with extension
  std::optional<QImage> thumbnail;  // the document's poster when the job was made; none for sound
  CaptionExportPlan plan;
  int run = 0;                      // raised at every start; progress of older runs is dropped
  int pass = 0;                     // whole part of the last accepted progress of this run
  JobPhase phase = JobPhase::queued;
  std::optional<double> progress;   // fraction within the pass; none while queued and after a stop
  std::optional<QString> outputURL; // the placed file, once done
  std::optional<std::int64_t> outputSize;
  std::optional<QString> error;     // the failure text when the phase is error

  // The output kind's short name: "MP4 with captions", "WebVTT", "Transparent captions".
  QString label() const { return plan.kind.label(); }

  bool operator==(const CaptionExportJob&) const = default;
};
