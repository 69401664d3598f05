/*
 * Shows one model's download state as a single row of widgets and rebuilds that row when the kind
 * of state changes. A state change in WhisperModels reaches refresh() through refresh_, which
 * rereads the state of model_ and compares its kind with shown_, the kind the row was last built
 * for. While a download runs, only the ring and the text are updated, so the cancel button stays
 * in place between progress steps.
 */
#include "Features/Captions/Views/TranscriptPanel/ModelProgress.h"

#include "Components/CoalescedRefresh.h"
#include "Components/ProgressRing.h"
#include "Components/StatusLine.h"
#include "Components/TessikIconButton.h"
#include "Components/TessikSpinner.h"
#include "Components/TextView.h"
#include "Core/DisplayFormat.h"

#include <QHBoxLayout>

#include <cmath>

using Kind = WhisperModels::State::Kind;

ModelProgress::ModelProgress(WhisperModel model, WhisperModels& models, std::function<void()> onCancel,
                             QWidget* parent)
    : QWidget(parent),
      model_(model),
      models_(models),
      onCancel_(std::move(onCancel)),
      row_(new QHBoxLayout(this)),
      refresh_(new CoalescedRefresh(this, [this] { refresh(); })) {
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(8);
  connect(&models, &WhisperModels::stateChanged, refresh_, &CoalescedRefresh::schedule);
  refresh();
}

QString ModelProgress::amount(WhisperModel model, double fraction) {
  const qint64 size = byteSize(model);
  // The clamp keeps the amount between zero and the full size, and floor rounds down to whole
  // bytes: a size of 1001 at 0.5 gives 500.
  const auto done = static_cast<qint64>(std::floor(double(size) * std::clamp(fraction, 0.0, 1.0)));
  return Format::bytes(done) + QStringLiteral(" of ") + Format::bytes(size);
}

void ModelProgress::setModel(WhisperModel model) {
  if (model == model_) return;
  model_ = model;
  // Forgetting the kind makes refresh() build the row anew, even when both models are in the same
  // state.
  shown_.reset();
  refresh();
}

void ModelProgress::refresh() {
  const WhisperModels::State state = models_.state(model_);
  if (shown_ == state.kind && state.kind == Kind::downloading) {
    findChild<ProgressRing*>()->setValue(state.fraction);
    findChild<TextView*>()->setText(amount(model_, state.fraction));
    return;
  }
  // A failed row is built again on each refresh because its message can change while the kind
  // stays the same.
  if (shown_ == state.kind && state.kind != Kind::failed) return;
  shown_ = state.kind;
  // A layout item does not own its widget, so both are deleted; a stretch has no widget, and
  // deleting null does nothing.
  while (QLayoutItem* item = row_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  switch (state.kind) {
    case Kind::downloading: {
      row_->addWidget(new ProgressRing(state.fraction, 14, 2), 0, Qt::AlignVCenter);
      row_->addWidget(new TextView(amount(model_, state.fraction), TypeStyle::footnote, Theme::textSecondary,
                                   {.tabular = true}),
                      0, Qt::AlignVCenter);
      row_->addStretch(1);
      auto* cancel = new TessikIconButton(IconName::close, 13, 26, QStringLiteral("Cancel download"));
      connect(cancel, &QAbstractButton::clicked, this, [this] {
        models_.cancel(model_);
        if (onCancel_) onCancel_();
      });
      row_->addWidget(cancel, 0, Qt::AlignVCenter);
      break;
    }
    case Kind::verifying:
      row_->addWidget(new TessikSpinner(Theme::brand, 14), 0, Qt::AlignVCenter);
      row_->addWidget(new TextView(QStringLiteral("Checking the download…"), TypeStyle::footnote,
                                   Theme::textSecondary),
                      0, Qt::AlignVCenter);
      row_->addStretch(1);
      break;
    case Kind::failed: row_->addWidget(new StatusLine(state.message, StatusLine::Tone::failure), 1); break;
    case Kind::missing:
    case Kind::installed: break;
  }
  setVisible(state.kind != Kind::missing && state.kind != Kind::installed);
  updateGeometry();
}
