/*
 * Shows the state of one model and passes clicks to the WhisperModels store. Store signals
 * schedule a refresh through refresh_, which reads the state again, updates the badge and detail
 * line, and replaces the trailing controls if needed. The buttons change nothing on the row
 * directly; the row follows what the store reports. Hover takes a separate path: entering and
 * leaving set the target of an animated value, whose changes repaint the background in the compact
 * layout.
 */
#include "Features/Captions/Views/ModelViews/ModelRow.h"

#include "Components/CoalescedRefresh.h"
#include "Components/InstantHover.h"
#include "Components/ProgressRing.h"
#include "Components/TessikBadge.h"
#include "Components/TessikButton.h"
#include "Components/TessikIconButton.h"
#include "Components/TessikSpinner.h"
#include "Components/TextView.h"
#include "Core/DisplayFormat.h"
#include "Core/Motion.h"
#include "Core/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using Kind = WhisperModels::State::Kind;

ModelRow::ModelRow(WhisperModel model, WhisperModels& models, ModelListLayout layout, QWidget* parent)
    : QWidget(parent),
      model_(model),
      models_(models),
      layout_(layout),
      title_(new TextView(displayName(model), TypeStyle::calloutMedium, Theme::ink)),
      badge_(new TessikBadge(QStringLiteral("Default"))),
      detail_(new TextView({}, TypeStyle::footnote, Theme::textTertiary, {.tabular = true, .maxLines = 2})),
      row_(new QHBoxLayout(this)),
      hoverFill_(new AnimatedValue(0.0, this)),
      refresh_(new CoalescedRefresh(this, [this] { refresh(); })) {
  const bool settings = layout == ModelListLayout::settings;
  row_->setContentsMargins(settings ? 16 : 10, 8, settings ? 12 : 10, 8);
  row_->setSpacing(10);
  if (settings) setMinimumHeight(50);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  text->setContentsMargins(0, 0, 0, 0);
  auto* first = new QHBoxLayout;
  first->setSpacing(6);
  first->addWidget(title_, 0, Qt::AlignVCenter);
  first->addWidget(badge_, 0, Qt::AlignVCenter);
  first->addStretch(1);
  text->addLayout(first);
  detail_->setWraps(true);
  text->addWidget(detail_);
  row_->addLayout(text, 1);

  // The signal covers all models, so each row drops changes that aren't its own.
  connect(&models, &WhisperModels::stateChanged, this, [this](WhisperModel changed) {
    if (changed == model_) refresh_->schedule();
  });
  // Not filtered by model, because a new default affects two rows: the one that loses the badge
  // and the one that gains it.
  connect(&models, &WhisperModels::preferredChanged, refresh_, &CoalescedRefresh::schedule);
  connect(hoverFill_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
  // Signals report only later changes, so the first state is read here. trailingFor_ is still
  // empty, which makes this call build the trailing controls.
  refresh();
}

QString ModelRow::detail(WhisperModel model, const WhisperModels::State& state) {
  const qint64 size = byteSize(model);
  switch (state.kind) {
    case Kind::downloading: {
      const double fraction = std::clamp(state.fraction, 0.0, 1.0);
      // Clamping and rounding down keep the count between 0 and the full size: 200,000,000 bytes
      // at 0.475 gives 95,000,000.
      const auto done = static_cast<qint64>(std::floor(double(size) * fraction));
      return Format::bytes(done) + QStringLiteral(" of ") + Format::bytes(size);
    }
    case Kind::failed: return state.message;
    case Kind::verifying: return QStringLiteral("Checking the download…");
    case Kind::missing:
    // Both kinds fall out of the switch to the size and language line below.
    case Kind::installed: break;
  }
  return Format::bytes(size) + QStringLiteral(", ") + languageSummary(model);
}

QString ModelRow::detailText() const { return detail_->text(); }

// Tests the badge's own hidden flag, so the answer also holds while the window isn't on screen.
bool ModelRow::showsDefaultBadge() const { return !badge_->isHidden(); }

void ModelRow::refresh() {
  const WhisperModels::State state = models_.state(model_);
  const bool preferred = models_.preferred() == model_;
  // A preferred model that isn't installed gets no badge.
  badge_->setVisible(preferred && state.kind == Kind::installed);
  detail_->setText(detail(model_, state));
  detail_->setColor(state.kind == Kind::failed ? Theme::dangerText : Theme::textTertiary);

  // The fraction is left out of the key on purpose: going from missing to downloading rebuilds the
  // controls, but going from 0.3 to 0.4 keeps the ring and the Cancel button, so a press on the
  // button isn't interrupted by progress.
  const std::pair key{state.kind, preferred};
  if (trailingFor_ != key) {
    trailingFor_ = key;
    // Deletion is immediate and takes the buttons along, so refresh() must not run inside a click
    // handler of one of them. Store signals therefore go through refresh_ instead of calling it
    // directly.
    delete trailing_;
    trailing_ = makeTrailing(state);
    row_->addWidget(trailing_, 0, Qt::AlignVCenter);
  } else if (state.kind == Kind::downloading) {
    // The ring is nested inside the trailing box, hence the search. Only its value changes here.
    if (auto* ring = trailing_->findChild<ProgressRing*>()) ring->setValue(state.fraction);
  }
  updateGeometry();
}

// Returns a box without a parent; refresh() hands it to row_, which makes it a child of this row.
// The controls become children of the box through its layout, so deleting the box removes them
// all.
QWidget* ModelRow::makeTrailing(const WhisperModels::State& state) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  const auto button = [&](const QString& label, TessikButton::Variant variant, auto action) {
    auto* b = new TessikButton(label, variant, TessikButton::Size::sm);
    connect(b, &QAbstractButton::clicked, this, action);
    row->addWidget(b, 0, Qt::AlignVCenter);
  };
  switch (state.kind) {
    case Kind::missing:
      button(QStringLiteral("Download"), TessikButton::Variant::secondary, [this] { models_.download(model_); });
      break;
    case Kind::failed:
      button(QStringLiteral("Retry"), TessikButton::Variant::secondary, [this] { models_.download(model_); });
      break;
    case Kind::downloading: {
      row->setSpacing(6);
      row->addWidget(new ProgressRing(state.fraction, 16, 2), 0, Qt::AlignVCenter);
      auto* cancel = new TessikIconButton(IconName::close, 13, 26, QStringLiteral("Cancel download"));
      connect(cancel, &QAbstractButton::clicked, this, [this] { models_.cancel(model_); });
      row->addWidget(cancel, 0, Qt::AlignVCenter);
      break;
    }
    case Kind::verifying:
      row->setContentsMargins(0, 0, 5, 0);
      row->addWidget(new TessikSpinner(Theme::brand, 16), 0, Qt::AlignVCenter);
      break;
    case Kind::installed: {
      row->setSpacing(2);
      // This choice depends on the preferred model, which is why that flag is part of the key in
      // refresh().
      if (models_.preferred() != model_)
        button(QStringLiteral("Make default"), TessikButton::Variant::ghost, [this] { models_.setPreferred(model_); });
      auto* remove = new TessikIconButton(IconName::trash, 14, 26, QStringLiteral("Delete ") + displayName(model_));
      connect(remove, &QAbstractButton::clicked, this, [this] { models_.remove(model_); });
      row->addWidget(remove, 0, Qt::AlignVCenter);
      break;
    }
  }
  return box;
}

void ModelRow::enterEvent(QEnterEvent*) {
  hovering_ = true;
  hoverFill_->setTarget(1.0, Motion::hover(), InstantHover::of(this));
}

void ModelRow::leaveEvent(QEvent*) {
  hovering_ = false;
  hoverFill_->setTarget(0.0, Motion::hover(), InstantHover::of(this));
}

void ModelRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // In the settings form the list draws the hairline above each row.
  if (layout_ == ModelListLayout::settings) return;
  const double shown = hoverFill_->toDouble();
  if (shown <= 0) return;
  QColor fill = Theme::rowHover;
  // Scales the colour's own alpha instead of replacing it: a fill of alpha 0.08 is painted at 0.04
  // halfway through the fade.
  fill.setAlphaF(fill.alphaF() * float(shown));
  painter.fillPath(Theme::continuous(QRectF(rect()), 10), fill);
}
