/*
 * Builds the style panel and keeps its controls in step with one document. Data runs in a circle:
 * a control edits the document, the document's change signal queues a refresh, and the refresh
 * writes the document's values back into the controls. Builders register their refresh functions
 * while the constructor runs, so the first refresh at its end already fills every section shown
 * here. The preset grid is rebuilt only when the list of presets changes, while selection, badges
 * and the naming row are updated on each refresh. Two optionals, one for a new preset and one for
 * a rename, decide whether that row is open and what its commit does.
 */
#include "Features/Captions/Views/StylePanel/StylePanel.h"

#include "Components/KitKeys.h"
#include "Components/Icon.h"
#include "Components/ScrollBars.h"
#include "Components/StatusLine.h"
#include "Components/TessikButton.h"
#include "Components/TextView.h"
#include "Core/Motion.h"
#include "Core/Theme.h"
#include "Features/Captions/Engine/CaptionPresets.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/Captions/Views/CaptionControls/ColorWell.h"
#include "Features/Captions/Views/CaptionControls/ControlSection.h"
#include "Features/Captions/Views/CaptionControls/InlineField.h"
#include "Features/Captions/Views/CaptionControls/TessikSlider.h"
#include "Features/Captions/Views/StylePanel/PresetTile.h"
#include "Features/Captions/Views/StylePanel/StyleRules.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The "Save as preset" label: the plus icon, then the text, 6 pt apart.
class SaveAsPresetButton : public TessikButton {
public:
  explicit SaveAsPresetButton(QWidget* parent)
      : TessikButton(QStringLiteral("      ") + StylePanel::tr("Save as preset"), Variant::secondary, Size::sm, parent) {
    // Set apart from the label, whose leading spaces are only there for width.
    setAccessibleName(StylePanel::tr("Save as preset"));
    setLabelOpacity(0);  // the spaces keep room for the icon; the label is drawn below
  }

protected:
  void paintLabel(QPainter& painter, const QRectF& rect) override {
    const double opacity = isEnabled() ? 1.0 : 0.4;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    AlloText text(StylePanel::tr("Save as preset"), TypeStyle::calloutMedium, {});
    text.layout();
    // Icon, gap and text are centred as one block: with 90 px of text the block is 109 wide, so
    // around a centre of 100 it starts at 45.5 and the text at 64.5.
    const double width = 13 + 6 + text.size().width();
    const double left = rect.center().x() - width / 2;
    Icon::draw(painter, QRectF(left, rect.center().y() - 6.5, 13, 13), IconName::plus, 13, Theme::ink);
    text.draw(painter, QPointF(left + 19, rect.center().y() - text.size().height() / 2), Theme::ink);
    painter.restore();
  }
};

}

StylePanel::StylePanel(CaptionStore& store, ProjectPtr project, QWidget* parent)
    : QWidget(parent), store_(store), project_(std::move(project)) {
  setMinimumWidth(300);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  // The scroll area itself takes no focus, so Tab goes straight to the controls inside it.
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBars::apply(scroll_);
  // Both the palette and the viewport's fill are turned off so that whatever lies behind the panel
  // shows through.
  QPalette transparent = scroll_->palette();
  transparent.setColor(QPalette::Window, Qt::transparent);
  scroll_->setPalette(transparent);
  scroll_->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll_);

  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(0, 0, 0, 16);
  column_->setSpacing(0);
  column_->addWidget(buildPresets());
  // A braced list is evaluated from left to right, so the sections are built, and their refreshers
  // registered, in the order in which they appear.
  for (ControlSection* section : {buildText(), buildLayout(), buildColors(), buildEffects(), buildAnimation()}) {
    sections_.push_back(section);
    column_->addWidget(section);
  }
  batch_ = buildBatch();
  sections_.push_back(batch_);
  column_->addWidget(batch_);
  // The stretch takes up spare height, which keeps the sections together at the top.
  column_->addStretch(1);
  scroll_->setWidget(content);

  connect(project_.get(), &CaptionProject::draftChanged, this, &StylePanel::scheduleRefresh);
  connect(project_.get(), &CaptionProject::mediaChanged, this, &StylePanel::scheduleRefresh);
  connect(&store_, &CaptionStore::projectsChanged, this, &StylePanel::scheduleRefresh);
  // The grid follows at once, but new tiles start unselected and get their ring and badge from the
  // queued refresh.
  connect(&store_.presets(), &CaptionPresets::customChanged, this, [this] {
    rebuildGrid();
    scheduleRefresh();
  });
  // The tiles must exist before the refresh, which marks the selected one and sets the grid's Tab
  // stop.
  rebuildGrid();
  refresh();
}

StylePanel::~StylePanel() = default;

const CaptionStyle& StylePanel::style() const { return project_->draft().style; }

QString StylePanel::percent(double value) { return StyleRules::percent(value); }

void StylePanel::set(const QString& name, const std::optional<QString>& key, const StyleChange& change) {
  project_->edit(name, key, [&](CaptionDraft& draft) { change(draft.style); });
}

// The flag folds many changes into one pass: three edits made before control returns to the event
// loop queue a single refresh. The queued call is bound to this object, so Qt drops it if the
// panel is destroyed first.
void StylePanel::scheduleRefresh() {
  if (dirty_) return;
  dirty_ = true;
  QMetaObject::invokeMethod(this, &StylePanel::refresh, Qt::QueuedConnection);
}

void StylePanel::refreshNow() { refresh(); }

void StylePanel::refresh() {
  // Cleared before the work, so that a change raised during the refresh can queue another pass.
  dirty_ = false;
  const CaptionStyle& current = style();
  for (const Refresh& r : refreshers_) r.apply(current);
  refreshPresets();
}

// Compares with the title the section was built with, which for Batch is the translated text.
// Gives null when no section matches.
ControlSection* StylePanel::section(const QString& title) const {
  for (ControlSection* s : sections_)
    if (s->title() == title) return s;
  return nullptr;
}

// The read function serves twice, for the starting value here and for each later refresh, so it is
// copied into the refresher. The name, key and write function are captured by value because the
// control's callback outlives this call.
QWidget* StylePanel::slider(const QString& label, double lower, double upper, double step,
                            std::function<QString(double)> format, std::function<double(const CaptionStyle&)> read,
                            const QString& name, const QString& key, std::function<void(CaptionStyle&, double)> write) {
  auto* control = new TessikSlider(label, read(style()), {lower, upper}, step, std::move(format),
                                   [this, name, key, write](double v) {
                                     set(name, key, [&](CaptionStyle& s) { write(s, v); });
                                   });
  onRefresh([control, read](const CaptionStyle& s) { control->setValue(read(s)); });
  return control;
}

QWidget* StylePanel::colorWell(const QString& label, std::function<RGBA(const CaptionStyle&)> read, const QString& name,
                               const QString& key, std::function<void(CaptionStyle&, const RGBA&)> write) {
  auto* well = new ColorWell(label, read(style()), [this, name, key, write](const RGBA& color) {
    set(name, key, [&](CaptionStyle& s) { write(s, color); });
  });
  onRefresh([well, read](const CaptionStyle& s) { well->setColor(read(s)); });
  return well;
}

// Presets.

QWidget* StylePanel::buildPresets() {
  // Some callbacks below use members that are created further down. That works because they go
  // through this and read the pointers when they run, not when they are connected.
  auto* block = new QWidget;
  auto* layout = new QVBoxLayout(block);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(10);
  auto* gridHolder = new QWidget(block);
  grid_ = new QGridLayout(gridHolder);
  // The grid is one Tab stop, its selected tile; the arrow keys move over the tiles.
  presetKeys_ = new RovingFocus(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(8);
  grid_->setVerticalSpacing(8);
  grid_->setColumnStretch(0, 1);
  grid_->setColumnStretch(1, 1);
  layout->addWidget(gridHolder);

  saveAsPreset_ = new SaveAsPresetButton(block);
  connect(saveAsPreset_, &QAbstractButton::clicked, this, [this] {
    // The proposed name goes into name_, the text that is saved; naming_ matters afterwards only
    // for being set, which opens the row.
    name_ = store_.presets().uniqueName(QStringLiteral("My style"));
    naming_ = name_;
    nameField_->setOwnerText(name_);
    // The counter grows with each request, so opening the row again never repeats an earlier
    // number.
    nameField_->setFocusRequest(++nameFocus_);
    refreshPresets();
  });
  layout->addWidget(saveAsPreset_, 0, Qt::AlignLeft);

  nameRow_ = new QWidget(block);
  auto* row = new QHBoxLayout(nameRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  // The panel holds the text, so what was typed is stored and handed back to the field. A name of
  // spaces alone disables Save.
  nameField_ = new InlineField(tr("Preset name"), {}, [this](const QString& text) {
    name_ = text;
    nameField_->setOwnerText(text);
    nameCommit_->setEnabled(!name_.trimmed().isEmpty());
  });
  nameField_->setOnSubmit([this] { commitName(); });
  nameField_->installEventFilter(this);
  nameCancel_ = new TessikButton(tr("Cancel"), TessikButton::Variant::ghost, TessikButton::Size::sm);
  nameCommit_ = new TessikButton(tr("Save"), TessikButton::Variant::primary, TessikButton::Size::sm);
  // Escape anywhere in the row cancels it.
  nameCancel_->installEventFilter(this);
  nameCommit_->installEventFilter(this);
  connect(nameCancel_, &QAbstractButton::clicked, this, &StylePanel::cancelName);
  connect(nameCommit_, &QAbstractButton::clicked, this, &StylePanel::commitName);
  row->addWidget(nameField_, 1, Qt::AlignVCenter);
  row->addWidget(nameCancel_, 0, Qt::AlignVCenter);
  row->addWidget(nameCommit_, 0, Qt::AlignVCenter);
  layout->addWidget(nameRow_);

  // The presets live in memory when their file cannot be written; say so.
  auto* saveError = new StatusLine({}, StatusLine::Tone::failure, block);
  const auto showError = [this, saveError] {
    const QString& error = store_.presets().saveError();
    saveError->setText(error);
    saveError->setVisible(!error.isEmpty());
  };
  // The label is the connection's context, so the slot goes away with it. The direct call that
  // follows covers an error that was already there before the panel was built.
  connect(&store_.presets(), &CaptionPresets::saveErrorChanged, saveError, showError);
  showError();
  layout->addWidget(saveError);
  presetsError_ = saveError;
  return block;
}

// Built-in presets come first, then the user's own. An unchanged list returns early, which spares
// the tiles along with their hover and animation state.
void StylePanel::rebuildGrid() {
  QList<CaptionPreset> presets = CaptionPreset::builtIn();
  presets.append(store_.presets().custom());
  if (presets == shown_) return;
  shown_ = presets;
  // Deleting a widget also takes it out of its layout, so the grid is empty before the new tiles
  // go in.
  for (PresetTile* tile : tiles_) delete tile;
  tiles_.clear();
  for (qsizetype i = 0; i < presets.size(); ++i) {
    auto* tile = new PresetTile(presets[i], false, false);
    tiles_.push_back(tile);
    // Two columns, filled row by row: index 5 lands in row 2, column 1.
    grid_->addWidget(tile, static_cast<int>(i / 2), static_cast<int>(i % 2));
    connect(tile, &QAbstractButton::clicked, this, [this, tile] {
      const CaptionPreset& preset = tile->preset();
      // Style and preset id change in one edit, so the document does not pass through a state with
      // the new style under the old id.
      project_->edit(tr("Choose ") + preset.name, std::nullopt, [&](CaptionDraft& draft) {
        draft.style = preset.style;
        draft.preset = preset.id;
      });
    });
    // Built-in presets cannot be renamed, updated or deleted from here, so only custom tiles get
    // the menu.
    if (presets[i].custom) {
      tile->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(tile, &QWidget::customContextMenuRequested, this, [this, tile](const QPoint& at) {
        if (QMenu* menu = openPresetMenu(tile)) menu->popup(tile->mapToGlobal(at));
      });
    }
  }
  // Hands over the new tiles, since the former pointers are gone. The 2 has to agree with the
  // column count used for placing them.
  presetKeys_->setControls(QList<QWidget*>(tiles_.begin(), tiles_.end()), 2, grid_->parentWidget());
}

std::optional<QString> StylePanel::basePreset() const {
  return StyleRules::basePreset(style(), project_->draft().preset, store_.presets().custom());
}

void StylePanel::refreshPresets() {
  const CaptionStyle& current = style();
  const std::optional<QString> base = basePreset();
  for (PresetTile* tile : tiles_) {
    // The base preset's tile is selected even when the document's style has moved away from it;
    // that difference is what turns on its badge.
    const bool selected = base && tile->preset().id == *base;
    tile->setState(selected, selected && tile->preset().style != current);
    if (selected) presetKeys_->setCurrent(static_cast<int>(tiles_.indexOf(tile)));
  }
  // Without a base preset the first tile becomes the grid's Tab stop, so the keyboard can still
  // reach the grid.
  if (!base) presetKeys_->setCurrent(0);
  const bool open = naming_ || renaming_;
  saveAsPreset_->setVisible(!open);
  // Saving is offered only while no preset matches the current style.
  saveAsPreset_->setEnabled(!store_.presets().matching(current));
  nameRow_->setVisible(open);
  nameCommit_->setLabel(renaming_ ? tr("Rename") : tr("Save"));
  nameCommit_->setEnabled(!name_.trimmed().isEmpty());
}

QMenu* StylePanel::openPresetMenu(PresetTile* tile) {
  // The actions work on this copy and the menu belongs to the panel, so neither depends on the
  // tile, which a change to the presets may delete.
  const CaptionPreset preset = tile->preset();
  if (!preset.custom) return nullptr;
  // One menu exists at a time. It stays after closing until the next one is opened, and deleting
  // null on the first call does nothing.
  delete menu_;
  menu_ = new QMenu(this);
  menu_->addAction(tr("Rename…"), this, [this, preset] { startRename(preset); });
  // The style is read when the action is triggered, whereas whether it is enabled is settled when
  // the menu is built.
  QAction* update = menu_->addAction(tr("Update to Current Style"), this, [this, preset] {
    store_.presets().update(preset.id, style());
  });
  update->setEnabled(preset.style != style());
  menu_->addSeparator();
  menu_->addAction(tr("Delete"), this, [this, preset] { store_.presets().remove(preset.id); });
  return menu_;
}

void StylePanel::startRename(const CaptionPreset& preset) {
  name_ = preset.name;
  renaming_ = preset;
  // Dropping a pending new name keeps the row in a single mode. In the other direction, the save
  // button is hidden while the row is open.
  naming_.reset();
  nameField_->setOwnerText(name_);
  nameField_->setFocusRequest(++nameFocus_);
  refreshPresets();
}

// A rename takes precedence over a new preset. The optional is cleared only after the store call,
// which still needs its id. With neither set, only the refresh runs. Refreshing directly closes
// the row at once instead of on the next pass.
void StylePanel::commitName() {
  if (renaming_) {
    store_.presets().rename(renaming_->id, name_);
    renaming_.reset();
  } else if (naming_) {
    store_.presets().add(style(), name_);
    naming_.reset();
  }
  refreshPresets();
}

void StylePanel::cancelName() {
  if (renaming_) renaming_.reset();
  else naming_.reset();
  refreshPresets();
}

bool StylePanel::eventFilter(QObject* watched, QEvent* event) {
  // The event type is tested before the cast, which is valid only for key events. Returning true
  // uses Escape up, so it does not travel on to the parent widgets and trigger something there.
  if ((watched == nameField_ || watched == nameCancel_ || watched == nameCommit_) && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    cancelName();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Batch.

ControlSection* StylePanel::buildBatch() {
  // The label starts empty because it needs the number of files; the first refresh fills it in.
  batchButton_ = new TessikButton({}, TessikButton::Variant::secondary, TessikButton::Size::sm);
  connect(batchButton_, &QAbstractButton::clicked, this, [this] { store_.applyStyleToAll(*project_); });
  auto* holder = new QWidget;
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(batchButton_);
  layout->addStretch(1);
  auto* section = new ControlSection(tr("Batch"), holder);
  // Ignores the style and looks at the store instead; a change in the project list also schedules
  // a refresh, which brings it here. One file hides the section, and three show it with "all 3
  // files".
  onRefresh([this, section](const CaptionStyle&) {
    const auto count = store_.projects().size();
    section->setVisible(count >= 2);
    batchButton_->setLabel(tr("Use this style for all %1 files").arg(count));
  });
  return section;
}
