/*
 * Presents the export form and turns its state into one request to the caption store. build()
 * creates the controls once; their handlers write to choice_, options_, megabytes_ or everyFile_
 * and then call refresh(), which pushes that state back into the controls, so the members and not
 * the widgets hold the truth. load() replaces the default choices with the stored ones at the
 * first show. The Export button and the Return key both end in start(), which checks the state,
 * saves it and hands it over. The static functions hold the rules and touch no widget.
 */
#include "Features/Captions/Views/ExportDialog/CaptionExportDialog.h"

#include "Components/Hairline.h"
#include "Components/Icon.h"
#include "Components/KitKeys.h"
#include "Components/RowStack.h"
#include "Components/SegmentedSwitch.h"
#include "Components/TessikButton.h"
#include "Components/TessikCheckbox.h"
#include "Components/TessikDialog.h"
#include "Components/TessikSelect.h"
#include "Components/TessikSwitch.h"
#include "Components/TextView.h"
#include "Core/Allo.h"
#include "Core/AppSettings.h"
#include "Core/Theme.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/Captions/Views/CaptionControls/ControlRow.h"
#include "Features/Captions/Views/CaptionControls/ControlSection.h"
#include "Features/Captions/Views/CaptionControls/InlineField.h"
#include "Features/Captions/Views/CaptionControls/Reveal.h"

#include <QDir>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// One line of text shortened in the middle when it does not fit.
class MiddleElidedText : public QWidget {
public:
  MiddleElidedText(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    // Ignored lets the layout give the label less width than its text needs, so a long folder name
    // is shortened and does not push the dialog wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(18);
    // Screen readers get the whole text, even while the painted one is shortened.
    setAccessibleName(text);
  }
  const QString& text() const { return text_; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFont font = Allo::font(TypeStyle::footnote);
    painter.setFont(font);
    painter.setPen(Theme::textTertiary);
    // Shortened at each paint for the current width; text_ itself stays whole for text().
    const QString shown = QFontMetricsF(font).elidedText(text_, Qt::ElideMiddle, width());
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
  }
  QSize sizeHint() const override {
    // Rounded up, because cutting a width of 80.4 down to 80 would leave too little room and
    // shorten the text.
    return {static_cast<int>(std::ceil(QFontMetricsF(Allo::font(TypeStyle::footnote)).horizontalAdvance(text_))), 18};
  }

private:
  QString text_;
};

// A check box with its title and, when given, a quieter detail beside it.
QWidget* check(QWidget* parent, const QString& title, const QString& detail, bool on, QAbstractButton** out) {
  // The caller gets the row to lay out, while out receives the toggle inside it for signals and
  // state; out must not be null.
  auto* toggle = new TessikCheckToggle(title, on);
  *out = toggle;
  if (detail.isEmpty()) return rowStack(8, {toggle}, RowStretch::trailing, parent);
  auto* note = new TextView(detail, TypeStyle::footnote, Theme::textTertiary, {.maxLines = 1});
  return rowStack(8, {toggle, note}, RowStretch::trailing, parent);
}

// Clears the margins that a Qt layout takes from the style by default. Callers that want margins
// set them on the returned layout.
QVBoxLayout* stack(QWidget* holder, int spacing) {
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

}

CaptionExportDialog::CaptionExportDialog(CaptionStore& store, ProjectPtr project, std::function<void()> onClose,
                                         QWidget* parent)
    : QWidget(parent), store_(store), project_(std::move(project)), onClose_(std::move(onClose)) {
  KitKeys::setHasDefaultAction(this);
  // refresh() dereferences the controls, so build() has to run first. Both work on the default
  // choices here, since the stored ones come with load().
  build();
  refresh();
}

CaptionExportDialog::~CaptionExportDialog() = default;

TessikDialog* CaptionExportDialog::present(QWidget* host, CaptionStore& store, ProjectPtr project,
                                           std::function<void()> onClose) {
  // onClose is copied here because the dialog below takes it too; project has no later use and can
  // be moved.
  auto* content = new CaptionExportDialog(store, std::move(project), onClose);
  auto* dialog = new TessikDialog(host, width, onClose, content);
  // Key events travel from child to parent, so a Return that lands on the frame would not come
  // down to the content's keyPressEvent().
  dialog->installEventFilter(content);
  dialog->show();
  return dialog;
}

QString CaptionExportDialog::number(double megabytes) {
  // Infinity and NaN have no text that megabytesValue() would read back, so they become 50.
  if (!std::isfinite(megabytes)) return QStringLiteral("50");
  // Whole numbers go through an integer, which prints no exponent; megabytesValue() would refuse
  // one. The bound keeps the cast within the range of long long, outside which it is undefined.
  if (megabytes == std::floor(megabytes) && std::fabs(megabytes) < 9.0e15)
    return QString::number(static_cast<long long>(megabytes));
  // The fewest digits that still read back as the same double, so 0.1 shows as 0.1 without a tail
  // of rounding digits.
  return QString::number(megabytes, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> CaptionExportDialog::megabytesValue(const QString& text) {
  return InlineField::parseNumber(text, QStringLiteral(","));
}

// The result lists video, then overlay, then subtitles in the order of allSubtitleFormats,
// whatever order they were ticked in. With showsVideo false, ticked video and overlay stay in the
// choice but add nothing, so a sound file with only video ticked gives an empty list.
QList<CaptionExportKind> CaptionExportDialog::kinds(const ExportChoice& choice, const VideoExportOptions& options,
                                                    bool showsVideo) {
  QList<CaptionExportKind> result;
  if (showsVideo) {
    if (choice.video) result.push_back(CaptionExportKind::video(options));
    if (choice.overlay) result.push_back(CaptionExportKind::overlay());
  }
  for (SubtitleFormat format : allSubtitleFormats)
    if (std::find(choice.formats.begin(), choice.formats.end(), format) != choice.formats.end())
      result.push_back(CaptionExportKind::subtitle(format));
  return result;
}

bool CaptionExportDialog::exportEnabled(const ExportChoice& choice, const VideoExportOptions& options, bool showsVideo,
                                        const QString& megabytes) {
  if (kinds(choice, options, showsVideo).isEmpty()) return false;
  // A ticked video with a size target needs a usable size, even while the
  // video section is hidden for a sound file.
  if (choice.video && options.quality == ExportQuality::size) {
    const std::optional<double> value = megabytesValue(megabytes);
    // Text that is no number and a plain "0" both fail here, which keeps Export disabled.
    return value && *value > 0;
  }
  return true;
}

std::vector<SubtitleFormat> CaptionExportDialog::toggled(std::vector<SubtitleFormat> formats, SubtitleFormat format,
                                                         bool on) {
  // Removing first in both cases means a format can't be listed twice. The list is a copy, so the
  // caller's own changes only when it assigns the result.
  formats.erase(std::remove(formats.begin(), formats.end(), format), formats.end());
  if (on) formats.push_back(format);
  return formats;
}

QString CaptionExportDialog::destinationText(const AppSettings& settings) {
  if (settings.outputLocation() == OutputLocation::original) return tr("Next to the original");
  return folderDisplayName(settings.saveDirectory(), QDir::homePath());
}

int CaptionExportDialog::others() const {
  // Compared by id and not by pointer. With this project and two more ready the result is 2; when
  // this one is not among the ready projects, all of them count.
  const QList<ProjectPtr> ready = store_.ready();
  return static_cast<int>(std::count_if(ready.begin(), ready.end(),
                                        [this](const ProjectPtr& p) { return p->id() != project_->id(); }));
}

bool CaptionExportDialog::showsVideo() const {
  // media() can be null, which counts as having no video. With every file chosen the section shows
  // even for a sound file, since the other files may have video.
  return (project_->media() && project_->media()->hasVideo) || everyFile_;
}

bool CaptionExportDialog::canExport() const { return exportEnabled(choice_, options_, showsVideo(), megabytes_); }

QAbstractButton* CaptionExportDialog::formatCheck(SubtitleFormat format) const {
  // The format's enum value is the index, so build() must append the checks in enum order,
  // starting at 0. value() gives null for an index outside the list.
  return formatChecks_.value(static_cast<int>(format));
}

// The cast relies on build() putting a MiddleElidedText in destinationLabel_; change both
// together.
QString CaptionExportDialog::destination() const { return static_cast<MiddleElidedText*>(destinationLabel_)->text(); }

void CaptionExportDialog::build() {
  auto* layout = stack(this, 0);

  auto* title = new TextView(tr("Export"), TypeStyle::dialogTitle, Theme::ink, {}, this);
  title->setAccessibleDescription(tr("Heading"));
  auto* titleHolder = new QWidget(this);
  auto* titleLayout = stack(titleHolder, 0);
  titleLayout->setContentsMargins(20, 20, 20, 8);
  titleLayout->addWidget(title);
  layout->addWidget(titleHolder);

  // Video.
  auto* video = new QWidget;
  auto* videoLayout = stack(video, 8);
  videoLayout->addWidget(check(video, tr("Video with captions"), {}, choice_.video, &videoCheck_));
  videoGroup_ = new QWidget(video);
  auto* groupLayout = stack(videoGroup_, 8);
  groupLayout->setContentsMargins(25, 0, 0, 0);
  container_ = new SegmentedSwitch({{static_cast<int>(VideoContainer::mp4), QStringLiteral("MP4"), {}},
                                    {static_cast<int>(VideoContainer::mov), QStringLiteral("MOV"), {}}},
                                   static_cast<int>(options_.container), [this](const QVariant& v) {
                                     // The enum passes through the switch as an int, so the items
                                     // above, the starting value and this cast have to share one
                                     // numbering.
                                     options_.container = static_cast<VideoContainer>(v.toInt());
                                     refresh();
                                   });
  groupLayout->addWidget(new ControlRow(tr("Format"), container_));
  codec_ = new SegmentedSwitch({{static_cast<int>(VideoCodec::h264), QStringLiteral("H.264"), {}},
                                {static_cast<int>(VideoCodec::hevc), QStringLiteral("HEVC"), {}}},
                               static_cast<int>(options_.codec), [this](const QVariant& v) {
                                 options_.codec = static_cast<VideoCodec>(v.toInt());
                                 refresh();
                               });
  groupLayout->addWidget(new ControlRow(tr("Codec"), codec_));
  quality_ = new TessikSelect(tr("Quality"), static_cast<int>(options_.quality),
                              {{static_cast<int>(ExportQuality::best), tr("Best quality")},
                               {static_cast<int>(ExportQuality::balanced), tr("Balanced")},
                               {static_cast<int>(ExportQuality::small), tr("Smaller file")},
                               {static_cast<int>(ExportQuality::size), tr("Max size")}},
                              false, [this](const QVariant& v) {
                                options_.quality = static_cast<ExportQuality>(v.toInt());
                                refresh();
                              });
  megabytesField_ = new InlineField(QStringLiteral("50"), megabytes_, [this](const QString& text) {
    // The raw text is kept, not a number, so half-typed input such as "12." survives refresh().
    // Parsing waits for canExport() and start().
    megabytes_ = text;
    megabytesField_->setOwnerText(text);
    refresh();
  }, 72.0);
  auto* unit = new TextView(QStringLiteral("MB"), TypeStyle::callout, Theme::textSecondary);
  sizeRow_ = rowStack(6, {megabytesField_, unit}, RowStretch::none);
  groupLayout->addWidget(new ControlRow(tr("Quality"), rowStack(8, {quality_, sizeRow_})));
  cleanVoice_ = new TessikSwitch(tr("Clean voice"), options_.cleanVoice);
  connect(cleanVoice_, &QAbstractButton::clicked, this, [this](bool on) {
    options_.cleanVoice = on;
    refresh();
  });
  auto* cleanNote = new TextView(tr("Removes background music too."), TypeStyle::footnote, Theme::textTertiary,
                                 {.maxLines = 1});
  cleanVoiceRow_ = new ControlRow(tr("Clean voice"), rowStack(10, {cleanVoice_, cleanNote}));
  groupLayout->addWidget(cleanVoiceRow_);
  videoLayout->addWidget(videoGroup_);
  videoLayout->addWidget(check(video, tr("Transparent captions only"), tr("ProRes 4444 MOV for editing apps"),
                               choice_.overlay, &overlayCheck_));
  videoSection_ = new ControlSection(tr("Video"), video);
  layout->addWidget(videoSection_);
  // clicked() is not emitted by setChecked(), so refresh() can write the ticks back without
  // running these handlers again.
  connect(videoCheck_, &QAbstractButton::clicked, this, [this](bool on) {
    choice_.video = on;
    refresh();
  });
  connect(overlayCheck_, &QAbstractButton::clicked, this, [this](bool on) {
    choice_.overlay = on;
    refresh();
  });

  // Subtitle files.
  auto* formats = new QWidget;
  auto* formatsLayout = new QHBoxLayout(formats);
  formatsLayout->setContentsMargins(0, 0, 0, 0);
  formatsLayout->setSpacing(16);
  // Indexed by the enum value, so the titles must follow the order of SubtitleFormat and cover
  // each format in the loop.
  const QString titles[] = {QStringLiteral("SRT"), QStringLiteral("WebVTT"), QStringLiteral("ASS"), tr("Text")};
  for (SubtitleFormat format : allSubtitleFormats) {
    auto* toggle = new TessikCheckToggle(titles[static_cast<int>(format)], false, formats);
    formatChecks_.push_back(toggle);
    formatsLayout->addWidget(toggle, 0, Qt::AlignVCenter);
    connect(toggle, &QAbstractButton::clicked, this, [this, format](bool on) {
      choice_.formats = toggled(choice_.formats, format, on);
      refresh();
    });
  }
  formatsLayout->addStretch(1);
  layout->addWidget(new ControlSection(tr("Subtitle files"), formats));

  // Every file.
  everyFileSwitch_ = new TessikSwitch(tr("Export every file"), false);
  connect(everyFileSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
    everyFile_ = on;
    refresh();
  });
  filesText_ = new TextView({}, TypeStyle::callout, Theme::textSecondary);
  filesSection_ = new ControlSection(tr("Files"), rowStack(10, {everyFileSwitch_, filesText_}));
  layout->addWidget(filesSection_);

  // Footer.
  auto* footer = new QWidget(this);
  auto* footerLayout = new QHBoxLayout(footer);
  footerLayout->setContentsMargins(20, 16, 20, 16);
  footerLayout->setSpacing(8);
  footerLayout->addWidget(new Icon(IconName::folder, 14, Theme::iconMuted), 0, Qt::AlignVCenter);
  destinationLabel_ = new MiddleElidedText(destinationText(store_.settings()), footer);
  footerLayout->addWidget(destinationLabel_, 1, Qt::AlignVCenter);
  footerLayout->addSpacing(8);
  cancel_ = new TessikButton(tr("Cancel"), TessikButton::Variant::secondary);
  export_ = new TessikButton(tr("Export"), TessikButton::Variant::primary);
  footerLayout->addWidget(cancel_, 0, Qt::AlignVCenter);
  footerLayout->addWidget(export_, 0, Qt::AlignVCenter);
  connect(cancel_, &QAbstractButton::clicked, this, [this] {
    // Calling an empty std::function throws, hence the test.
    if (onClose_) onClose_();
  });
  connect(export_, &QAbstractButton::clicked, this, &CaptionExportDialog::start);
  layout->addWidget(new Hairline(this));
  layout->addWidget(footer);
}

void CaptionExportDialog::load() {
  // Only the first show reads the store. A dialog that is hidden and shown again keeps the edits
  // made in it.
  if (loaded_) return;
  loaded_ = true;
  choice_ = store_.exportChoice();
  options_ = store_.videoOptions();
  megabytes_ = number(options_.megabytes);
  refresh();
}

void CaptionExportDialog::showEvent(QShowEvent* event) {
  load();
  QWidget::showEvent(event);
}

// Writes the whole state to the controls each time, so a handler need not know which other
// controls depend on its change.
void CaptionExportDialog::refresh() {
  const bool video = showsVideo();
  videoSection_->setVisible(video);
  videoCheck_->setChecked(choice_.video);
  overlayCheck_->setChecked(choice_.overlay);
  Reveal::setShown(videoGroup_, choice_.video);
  container_->setValue(static_cast<int>(options_.container));
  codec_->setValue(static_cast<int>(options_.codec));
  quality_->setValue(static_cast<int>(options_.quality));
  Reveal::setShown(sizeRow_, options_.quality == ExportQuality::size);
  megabytesField_->setOwnerText(megabytes_);
  // Missing media does not count as silent. The clean voice row goes only when this file is known
  // to have no sound and is exported alone; with every file chosen, others may have sound.
  const bool silent = project_->media() && !project_->media()->hasAudio;
  cleanVoiceRow_->setVisible(!(silent && !everyFile_));
  cleanVoice_->setOn(options_.cleanVoice);
  for (SubtitleFormat format : allSubtitleFormats)
    formatCheck(format)->setChecked(std::find(choice_.formats.begin(), choice_.formats.end(), format) !=
                                    choice_.formats.end());
  const int count = others();
  filesSection_->setVisible(count >= 1);
  everyFileSwitch_->setOn(everyFile_);
  // others() leaves out this file, so one is added: two others give "All 3 transcribed files".
  filesText_->setText(tr("All %1 transcribed files").arg(count + 1));
  export_->setEnabled(canExport());
  // Sections and rows may have appeared or gone, so the parent's layout has to ask for the size
  // again.
  updateGeometry();
}

namespace {

bool isReturn(const QEvent* event) {
  // eventFilter() passes in events of any type, so the type must be known before the cast to
  // QKeyEvent.
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier;
}

}

void CaptionExportDialog::keyPressEvent(QKeyEvent* event) {
  if (isReturn(event)) {
    if (export_->isEnabled()) start();
    // Accepted even while Export is disabled, so that Return does not travel on to the frame,
    // where eventFilter() would handle it a second time.
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool CaptionExportDialog::eventFilter(QObject* watched, QEvent* event) {
  // Only a widget that contains this one qualifies, such as the dialog's frame. Return is
  // swallowed there whether or not Export is enabled.
  if (watched == parentWidget() || (watched->isWidgetType() && static_cast<QWidget*>(watched)->isAncestorOf(this))) {
    if (isReturn(event)) {
      if (export_->isEnabled()) start();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CaptionExportDialog::start() {
  // start() is public and can be called without the button, so it repeats the check that enables
  // it.
  if (!canExport()) return;
  std::optional<QString> directory;
  const AppSettings& settings = store_.settings();
  if (settings.asksWhereToSave()) {
    // Asking comes before the writes below, so a cancelled panel can simply return.
    directory = settings.askForDirectory(settings.outputDirectory(project_->url()));
    if (!directory) return;
  }
  // With another quality than a size target, an empty field still passes canExport(); the size
  // held in options_ is then kept.
  if (const std::optional<double> value = megabytesValue(megabytes_); value && *value > 0) options_.megabytes = *value;
  store_.setExportChoice(choice_);
  store_.setVideoOptions(options_);
  // This file goes first and the others follow in the store's order. It is skipped in the loop, so
  // it is not exported twice.
  QList<ProjectPtr> projects{project_};
  if (everyFile_)
    for (const ProjectPtr& other : store_.ready())
      if (other->id() != project_->id()) projects.push_back(other);
  store_.exportProjects(kinds(choice_, options_, showsVideo()), projects, directory);
  // onClose_ may remove the dialog, so it runs last and no member is read after it.
  if (onClose_) onClose_();
}
