/*
 * Builds a scrolling card from the project's phase and keeps it current. Signals from the project
 * and from WhisperModels schedule refresh(), which compares shape() with built_ and calls
 * rebuild() only if they differ; after that it updates the text and bar in place. A rebuild
 * deletes the widgets in the column, so whatever calls for different widgets must be part of
 * Shape, and whatever merely moves must stay out of it. Buttons and forms act on the store, and
 * the card follows through the signals.
 */
#include "Features/Captions/Views/TranscriptPanel/TranscribeStatus.h"

#include "Components/CoalescedRefresh.h"
#include "Components/Padding.h"
#include "Components/ScrollBars.h"
#include "Components/StatusLine.h"
#include "Components/TessikButton.h"
#include "Components/TessikProgress.h"
#include "Components/TessikSpinner.h"
#include "Components/TextView.h"
#include "Core/WhisperModels.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/Captions/Views/ModelViews/ModelList.h"
#include "Features/Captions/Views/TranscriptPanel/ModelProgress.h"
#include "Features/Captions/Views/TranscriptPanel/TranscribeOptionsForm.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using Kind = CaptionPhase::Kind;

TranscribeStatus::TranscribeStatus(CaptionProject& project, CaptionStore& store, QWidget* parent)
    : QScrollArea(parent),
      project_(project),
      store_(store),
      content_(new QWidget),
      column_(new QVBoxLayout(content_)),
      refresh_(new CoalescedRefresh(this, [this] { refresh(); })) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ScrollBars::apply(this);
  column_->setContentsMargins(16, 16, 16, 16);
  column_->setSpacing(14);
  setWidget(content_);
  // The card shows the panel beneath it; setWidget turns the content's fill on.
  viewport()->setAutoFillBackground(false);
  content_->setAutoFillBackground(false);
  for (auto signal : {&CaptionProject::phaseChanged, &CaptionProject::mediaChanged})
    connect(&project, signal, refresh_, &CoalescedRefresh::schedule);
  connect(&store.models(), &WhisperModels::stateChanged, refresh_, &CoalescedRefresh::schedule);
  refresh();
}

std::optional<double> TranscribeStatus::barValue(const CaptionPhase& phase) {
  switch (phase.kind) {
    // The phases share one bar: for fractions from 0 to 1, extracting covers 0 to 0.08 and
    // transcribing 0.08 to 0.96, and finishing stands at 0.97. Transcribing at 0.5 gives 0.08 +
    // 0.44 = 0.52, so the bar does not fall back between phases.
    case Kind::extracting: return phase.fraction * 0.08;
    case Kind::transcribing: return 0.08 + phase.fraction * 0.88;
    case Kind::finishing: return 0.97;
    default: return std::nullopt;
  }
}

TranscribeStatus::Shape TranscribeStatus::shape() const {
  const CaptionPhase& phase = project_.phase();
  Shape s{phase.kind, std::nullopt, false, {}};
  // The three working phases share one progress group, so the bar moves on.
  if (phase.kind == Kind::extracting || phase.kind == Kind::finishing) s.kind = Kind::transcribing;
  // The model is part of the shape, so the card is rebuilt when the project starts waiting for a
  // download or for a different one.
  if (phase.kind == Kind::needsModel)
    if (const auto model = store_.waitingModel(project_)) s.waiting = int(*model);
  if (phase.kind == Kind::failed) {
    // A file that never opened is told once, in the desk header.
    if (project_.media()) s.message = phase.message;
    // The form is offered only if there is a file with sound to try again with.
    s.offersForm = project_.media() && project_.media()->hasAudio;
  }
  return s;
}

void TranscribeStatus::refresh() {
  // built_ is empty before the first refresh and so differs from any shape, which makes the
  // constructor's call build the card.
  if (built_ != shape()) rebuild();
  // Both pointers are null unless the card was built with addProgress().
  if (phaseText_) phaseText_->setText(project_.phase().text());
  if (bar_) bar_->setValue(barValue(project_.phase()));
}

void TranscribeStatus::rebuild() {
  built_ = shape();
  // These point to widgets deleted below; without the reset, refresh() would write to freed
  // objects when the new card has no progress.
  phaseText_ = nullptr;
  bar_ = nullptr;
  while (QLayoutItem* item = column_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const CaptionPhase& phase = project_.phase();
  // The switch reads the real phase, as built_->kind holds transcribing for all three working
  // phases.
  switch (phase.kind) {
    case Kind::preparing: {
      auto* row = new QWidget;
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(10);
      line->addWidget(new TessikSpinner(Theme::textSecondary, 14), 0, Qt::AlignVCenter);
      line->addWidget(new TextView(phase.text(), TypeStyle::callout, Theme::textSecondary), 0, Qt::AlignVCenter);
      line->addStretch(1);
      column_->addWidget(row);
      break;
    }
    case Kind::queued:
      addProgress();
      // The form is here only while queued: the move to a working phase changes the shape and
      // removes it.
      addForm(QStringLiteral("Use these settings"));
      break;
    case Kind::extracting:
    case Kind::transcribing:
    case Kind::finishing: addProgress(); break;
    case Kind::needsModel:
      if (built_->waiting) {
        const auto model = WhisperModel(*built_->waiting);
        auto* group = new QWidget;
        auto* lines = new QVBoxLayout(group);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(10);
        lines->addWidget(new TextView(QStringLiteral("Downloading ") + displayName(model), TypeStyle::calloutMedium,
                                      Theme::ink));
        // Cancel in this row stops the model's download first and then calls back to cancel the
        // transcription waiting for it.
        lines->addWidget(new ModelProgress(model, store_.models(), [this] { store_.cancelTranscription(project_); }));
        column_->addWidget(group);
      } else {
        column_->addWidget(new TextView(QStringLiteral("Pick a speech model"), TypeStyle::calloutMedium, Theme::ink));
        column_->addWidget(new ModelList(store_.models(), ModelListLayout::compact));
        addForm(QStringLiteral("Use these settings"));
      }
      break;
    case Kind::failed:
      if (built_->message.isEmpty()) break;
      column_->addWidget(new StatusLine(built_->message, StatusLine::Tone::failure));
      if (built_->offersForm) addForm(QStringLiteral("Try again"));
      break;
    case Kind::canceled:
      column_->addWidget(new StatusLine(QStringLiteral("Transcription canceled"), StatusLine::Tone::plain));
      addForm(QStringLiteral("Transcribe"));
      break;
    case Kind::ready: break;
  }
  // The stretch holds the content at the top; the loop above took the earlier one away.
  column_->addStretch(1);
}

void TranscribeStatus::addProgress() {
  auto* group = new QWidget;
  auto* lines = new QVBoxLayout(group);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(10);
  phaseText_ = new TextView(project_.phase().text(), TypeStyle::calloutMedium, Theme::ink, {.tabular = true});
  bar_ = new TessikProgress(barValue(project_.phase()), 4);
  auto* cancel = new TessikButton(QStringLiteral("Cancel"), TessikButton::Variant::secondary, TessikButton::Size::sm);
  connect(cancel, &QAbstractButton::clicked, this, [this] { store_.cancelTranscription(project_); });
  lines->addWidget(phaseText_);
  lines->addWidget(bar_);
  lines->addWidget(withPadding(cancel, {0, 2, 0, 0}, Qt::AlignLeft));
  column_->addWidget(group);
}

void TranscribeStatus::addForm(const QString& action) {
  // The form copies the draft's options when it is built, so later changes to the draft do not
  // reach one already on the card.
  column_->addWidget(new TranscribeOptionsForm(store_, project_.draft().options, action,
                                               [this](const TranscriptionOptions& options, WhisperModel model) {
                                                 store_.transcribe(project_, options, model);
                                               }));
}
