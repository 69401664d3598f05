/*
 * Collects the choices for a transcription in options_ and chosen_ and hands both to the start
 * action when the button is clicked. Each control calls a setter, the setter updates the stored
 * choice, and refresh() then writes the stored state back to the controls, so the two stay in
 * step. A change in WhisperModels schedules the same refresh, because the model labels and the
 * button's text depend on what is installed.
 */
#include "Features/Captions/Views/TranscriptPanel/TranscribeOptionsForm.h"

#include "Components/CoalescedRefresh.h"
#include "Components/Padding.h"
#include "Components/StatusLine.h"
#include "Components/TessikButton.h"
#include "Components/TessikSwitch.h"
#include "Components/TextView.h"
#include "Core/DisplayFormat.h"
#include "Core/WhisperLanguage.h"
#include "Core/WhisperModels.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/Captions/Views/CaptionControls/ControlRow.h"
#include "Features/Captions/Views/TranscriptPanel/ModelProgress.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using Kind = WhisperModels::State::Kind;

TranscribeOptionsForm::TranscribeOptionsForm(CaptionStore& store, const TranscriptionOptions& initial,
                                             const QString& action, Start start, QWidget* parent)
    : QWidget(parent),
      store_(store),
      action_(action),
      start_(std::move(start)),
      options_(initial),
      chosen_(initialModel(store.models(), initial)),
      refresh_(new CoalescedRefresh(this, [this] { refresh(); })) {
  language_ = new TessikSelect(QStringLiteral("Spoken in"), options_.language, languages(), false,
                               [this](const QVariant& v) { setLanguage(v.toString()); });
  translate_ = new TessikSwitch(QStringLiteral("Translate to English"), options_.translate);
  connect(translate_, &QAbstractButton::toggled, this, [this](bool on) { setTranslate(on); });
  translateRow_ = new QWidget;
  auto* translateLine = new QHBoxLayout(translateRow_);
  translateLine->setContentsMargins(0, 0, 0, 0);
  translateLine->setSpacing(8);
  translateLine->addWidget(translate_, 0, Qt::AlignVCenter);
  translateText_ = new TextView(QStringLiteral("To English"), TypeStyle::callout, Theme::textSecondary);
  translateLine->addWidget(translateText_, 0, Qt::AlignVCenter);
  translateLine->addStretch(1);
  model_ = new TessikSelect(QStringLiteral("Model"), toString(chosen_), modelOptions(), false, [this](const QVariant& v) {
    // A value that names no known model is ignored and the earlier choice stays.
    if (const auto model = whisperModelFrom(v.toString())) choose(*model);
  });
  progress_ = new ModelProgress(chosen_, store.models());
  note_ = new StatusLine(displayName(WhisperModel::fastEnglish) + QStringLiteral(" only knows English."),
                         StatusLine::Tone::note);
  button_ = new TessikButton(action, TessikButton::Variant::primary, TessikButton::Size::md);
  button_->setExpands(true);
  connect(button_, &QAbstractButton::clicked, this, [this] {
    // The button is disabled while the note shows, and the click checks again so that the
    // English-only model is not started for other speech or for translation.
    if (!showsEnglishNote()) start_(options_, chosen_);
  });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(new ControlRow(QStringLiteral("Spoken in"), language_));
  column->addWidget(new ControlRow(QStringLiteral("Translate"), translateRow_));
  column->addWidget(new ControlRow(QStringLiteral("Model"), model_));
  column->addWidget(progress_);
  column->addWidget(note_);
  // 4 pt more above the button than between the other rows.
  column->addWidget(withPadding(button_, {0, 4, 0, 0}));

  connect(&store.models(), &WhisperModels::stateChanged, refresh_, &CoalescedRefresh::schedule);
  refresh();
}

const std::vector<SelectOption>& TranscribeOptionsForm::languages() {
  // Built on the first call and kept, so the reference stays valid and later forms share the list.
  static const std::vector<SelectOption> list = [] {
    std::vector<SelectOption> result{{QStringLiteral("auto"), QStringLiteral("Detect automatically")}};
    for (const WhisperLanguage::Language& language : WhisperLanguage::sorted())
      result.push_back({language.code, language.name});
    return result;
  }();
  return list;
}

const std::vector<WhisperModel>& TranscribeOptionsForm::order() {
  static const std::vector<WhisperModel> models(allWhisperModels.begin(), allWhisperModels.end());
  return models;
}

WhisperModel TranscribeOptionsForm::initialModel(const WhisperModels& models, const TranscriptionOptions& initial) {
  // The English-only model is kept as the preference only for English without translation. With
  // language "auto", for example, plainEnglish is false, so modelFor() is asked for a model and
  // balanced is used if it gives none; any other preference is returned as it is.
  const bool plainEnglish = initial.language == u"en" && !initial.translate;
  if (models.preferred() == WhisperModel::fastEnglish && !plainEnglish)
    return models.modelFor(initial).value_or(WhisperModel::balanced);
  return models.preferred();
}

void TranscribeOptionsForm::setLanguage(const QString& code) {
  options_.language = code;
  // English speech needs no translation, so the choice is cleared; going back to another language
  // leaves it off.
  if (code == u"en") options_.translate = false;
  refresh();
}

void TranscribeOptionsForm::setTranslate(bool on) {
  // Turning translation on is refused for English, and the refresh below sets the switch back to
  // off.
  if (options_.language == u"en") on = false;
  options_.translate = on;
  refresh();
}

void TranscribeOptionsForm::choose(WhisperModel model) {
  chosen_ = model;
  // The progress row follows a model of its own, so it must be told of the new one.
  progress_->setModel(model);
  refresh();
}

bool TranscribeOptionsForm::showsEnglishNote() const {
  // Automatic detection counts as not English here, since "auto" differs from "en"; the note then
  // shows and the button is disabled until the language or the model is changed.
  return chosen_ == WhisperModel::fastEnglish && (options_.language != u"en" || options_.translate);
}

std::vector<SelectOption> TranscribeOptionsForm::modelOptions() const {
  std::vector<SelectOption> options;
  for (WhisperModel model : order()) {
    QString label = displayName(model);
    // Every state other than installed gets the size in its label, including a download still
    // under way.
    if (store_.models().state(model).kind != Kind::installed)
      label += QStringLiteral(", ") + Format::bytes(byteSize(model));
    options.push_back({toString(model), label});
  }
  return options;
}

void TranscribeOptionsForm::refresh() {
  language_->setValue(options_.language);
  translate_->setOn(options_.translate);
  const bool english = options_.language == u"en";
  translateRow_->setEnabled(!english);
  // The disabled switch draws itself at 0.4; its label follows.
  QColor label = Theme::textSecondary;
  label.setAlphaF(english ? 0.4f : 1.0f);
  translateText_->setColor(label);
  model_->setOptions(modelOptions());
  model_->setValue(toString(chosen_));
  const bool note = showsEnglishNote();
  note_->setVisible(note);
  button_->setEnabled(!note);
  const bool installed = store_.models().state(chosen_).kind == Kind::installed;
  // The label is all that differs: start_ gets the same options and model either way.
  button_->setLabel(installed ? action_ : QStringLiteral("Download and transcribe"));
}
