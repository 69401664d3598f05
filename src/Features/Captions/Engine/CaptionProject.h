#pragma once

#include "Features/Captions/Engine/CaptionCue.h"
#include "Features/Captions/Engine/CaptionDraft.h"
#include "Features/Captions/Engine/CaptionPhase.h"
#include "Features/Captions/Engine/CaptionTimeline.h"
#include "Features/Captions/Media/CaptionMedia.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QUndoStack>
#include <QUuid>

#include <functional>
#include <optional>

// What a document's draft and media derive to; recomputed once per revision.
struct CaptionDerived {
  QList<CaptionCue> cues;
  TimeMap map;
  CaptionTimeline timeline;
};

// The live caption document of one media file. Every change of the draft is
// one named edit; same-key edits less than 1.2 s apart form one undo step.
// GUI thread only.
class CaptionProject : public QObject {
  Q_OBJECT

public:
  static constexpr double coalescingWindow = 1.2;
  static constexpr double shortestSegment = 0.08;
  static constexpr double cueGap = 0.7;

  // Adopts the stored draft of the file when it holds a transcript, else
  // starts a fresh draft with the given style and options.
  CaptionProject(QString url, const CaptionStyle& style, const TranscriptionOptions& options,
                 QObject* parent = nullptr);
  ~CaptionProject() override;

  const QUuid& id() const { return id_; }
  const QString& url() const { return url_; }
  const QString& key() const { return key_; }

  const std::optional<CaptionMedia>& media() const { return media_; }
  // Raises the revision when the media changes: the time map depends on it.
  void setMedia(const std::optional<CaptionMedia>& media);
  const QImage& thumbnail() const { return thumbnail_; }
  void setThumbnail(const QImage& image);
  const CaptionPhase& phase() const { return phase_; }
  void setPhase(const CaptionPhase& phase);
  bool detectingPauses() const { return detectingPauses_; }
  void setDetectingPauses(bool running);
  const CaptionDraft& draft() const { return draft_; }
  int revision() const { return revision_; }
  void setRevision(int revision);

  // Attached by the editing desk; without one, edits apply without undo records.
  QUndoStack* undoStack() const { return undoStack_; }
  void setUndoStack(QUndoStack* stack);
  // Drops every undo and redo step of this document from the attached stack.
  void removeUndoActions();

  // Called after every applied change.
  std::function<void(CaptionProject&)> onChange;
  // Seconds on a steady clock; tests inject their own.
  std::function<double()> clock;

  void edit(const QString& name, const std::optional<QString>& coalescing,
            const std::function<void(CaptionDraft&)>& change);
  void replace(const CaptionDraft& draft, bool undoable, const QString& name);

  const CaptionDerived& derived() const;
  QList<TimeRange> cuts() const;

  // Places one caption, or moves all of them; whether the document changed.
  bool move(const TimedCue& cue, const CaptionPlace& place, bool together);
  void moveAll(double dx, double dy, const std::optional<QString>& coalescing);
  void rename(const QString& text);
  void resetPlace(const CaptionCue& cue);
  void resetAllPlaces();

  // The output pixel size: the framing applied to the picture, else 1920 x 1080.
  QSizeF outputSize() const;
  // Vertical 9:16 output, for which safe-zone guides are offered.
  bool showsGuides() const;
  void reframe(const QString& name, const std::optional<QString>& coalescing,
               const std::function<void(VideoFrame&)>& change);

signals:
  // At the start of every edit, before its change is made: a view holding
  // typed text not yet written commits it here, so it is never lost.
  void aboutToEdit();
  void mediaChanged();
  void thumbnailChanged();
  void phaseChanged();
  void detectingPausesChanged();
  void draftChanged();
  void revisionChanged();

private:
  friend class CaptionDraftCommand;

  void apply(const CaptionDraft& draft);
  // The undo and redo handler: restores a draft and ends coalescing.
  void restore(const CaptionDraft& draft);
  void push(const CaptionDraft& before, const QString& name);

  QUuid id_ = QUuid::createUuid();
  QString url_;
  QString key_;
  std::optional<CaptionMedia> media_;
  QImage thumbnail_;
  CaptionPhase phase_;
  bool detectingPauses_ = false;
  CaptionDraft draft_;
  int revision_ = 0;
  QPointer<QUndoStack> undoStack_;
  struct Coalescing {
    QString key;
    double at;
  };
  std::optional<Coalescing> coalescing_;
  mutable std::optional<std::pair<int, CaptionDerived>> cached_;
};
