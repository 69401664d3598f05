/*
 * Keeps the views, the player and the selected document in step. Store signals lead to
 * selectionChanged, which rebuilds the document area, watches the new document and attaches the
 * player, in that order. Changes within the watched document go through refresh_ to
 * documentChanged, which attaches again only if the cut or the presence of media differs from what
 * attach() last recorded. The pointers to widgets inside area_ live and die with it, so rebuild()
 * clears them together.
 */
#include "Features/Captions/Views/CaptionsView/CaptionDesk.h"

#include "Components/CoalescedRefresh.h"
#include "Components/FailureNotice.h"
#include "Components/Fade.h"
#include "Components/Hairline.h"
#include "Components/SegmentedSwitch.h"
#include "Components/TessikPanel.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Playback/CaptionPlayback.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/Captions/Views/CaptionTrack/CaptionPlaybackClock.h"
#include "Features/Captions/Views/CaptionsView/DeskHeader.h"
#include "Features/Captions/Views/CaptionsView/PauseRow.h"
#include "Features/Captions/Views/CaptionsView/PlayerColumn.h"
#include "Features/Captions/Views/StylePanel/StylePanel.h"
#include "Features/Captions/Views/TranscriptPanel/TranscriptPanel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const std::vector<SegmentOption>& sideOptions() {
  static const std::vector<SegmentOption> options{
      {int(SidePanel::transcript), QStringLiteral("Transcript"), IconName::fileText},
      {int(SidePanel::style), QStringLiteral("Style"), IconName::palette},
  };
  return options;
}

}

// playback_ is declared before clock_, so it exists when the clock's initialiser takes its
// pointer. The closing selectionChanged() call picks up a document that was selected before the
// signals were connected.
CaptionDesk::CaptionDesk(CaptionStore& store, std::shared_ptr<AudioOutput> output, QWidget* parent)
    : QWidget(parent),
      store_(store),
      playback_(std::make_unique<CaptionPlayback>(std::move(output))),
      clock_(new CaptionPlaybackClock(playback_.get(), this)),
      layout_(new QVBoxLayout(this)),
      empty_(new QWidget),
      refresh_(new CoalescedRefresh(this, [this] { documentChanged(); })) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  layout_->addWidget(empty_, 1);
  connect(&store, &CaptionStore::selectedIDChanged, this, &CaptionDesk::selectionChanged);
  connect(&store, &CaptionStore::projectsChanged, this, &CaptionDesk::selectionChanged);
  selectionChanged();
}

// Left to the QWidget destructor, the area would be deleted only after the playback_ member was
// gone.
CaptionDesk::~CaptionDesk() {
  // The views go before the player they read.
  delete area_;
  area_ = nullptr;
  if (playback_) playback_->detach();
}

// panel_ is stored before the switch is set, so a call back from the switch with the same value
// returns at once. Without a document area only the choice is kept, and the next rebuild uses it.
void CaptionDesk::setPanel(SidePanel panel) {
  if (panel_ == panel) return;
  panel_ = panel;
  if (switch_) switch_->setValue(int(panel));
  buildSide();
}

// Records the segments and the missing-media flag even when detaching, since documentChanged
// compares against them.
void CaptionDesk::attach() {
  ++attaches_;
  const CaptionStore::ProjectPtr project = store_.selected();
  lacksMedia_ = !project || !project->media();
  segments_ = project ? std::optional(project->derived().map.segments) : std::nullopt;
  if (project) playback_->attach(project.get());
  else playback_->detach();
}

void CaptionDesk::selectionChanged() {
  const CaptionStore::ProjectPtr project = store_.selected();
  const std::optional<QUuid> id = project ? std::optional(project->id()) : std::nullopt;
  // The list signal can arrive with the selection unchanged; returning here keeps the area and its
  // widgets' state. The second test catches an area that does not match whether a document exists.
  if (id == shown_ && (area_ != nullptr) == project.operator bool()) return;
  shown_ = id;
  // The old views are deleted here, before attach() moves the player on to another document.
  rebuild();
  watch(project.get());
  attach();
}

void CaptionDesk::watch(CaptionProject* project) {
  if (watched_) disconnect(watched_, nullptr, this, nullptr);
  watched_ = project;
  if (!project) return;
  for (auto signal : {&CaptionProject::revisionChanged, &CaptionProject::mediaChanged, &CaptionProject::phaseChanged})
    connect(project, signal, refresh_, &CoalescedRefresh::schedule);
}

// Several signals lead here without saying which one fired, so the work is chosen by comparing
// state. For example, a text edit that leaves the segments equal only refreshes the active cue,
// while a new cut attaches again.
void CaptionDesk::documentChanged() {
  const CaptionStore::ProjectPtr project = store_.selected();
  if (!project || project.get() != watched_) return;
  // Only a change of what is cut, or media arriving, rebuilds the player item.
  if (project->derived().map.segments != segments_ || !project->media() != lacksMedia_) attach();
  else playback_->refreshActive();
  refreshPauseRow();
}

void CaptionDesk::refreshPauseRow() {
  const CaptionStore::ProjectPtr project = store_.selected();
  if (!pauseRow_ || !project) return;
  // The row needs a ready document whose media has audio; in other phases, or with silent media,
  // it is hidden.
  const bool shown = project->phase().kind == CaptionPhase::Kind::ready && project->media() &&
                     project->media()->hasAudio;
  Fade::setShown(pauseRow_, shown);
}

// Deleting area_ also deletes the widgets laid out in it, so each pointer to them is cleared
// before anything can return early. With no document just the empty widget is left showing.
void CaptionDesk::rebuild() {
  delete area_;
  area_ = nullptr;
  pauseRow_ = nullptr;
  playerColumn_ = nullptr;
  side_ = nullptr;
  switch_ = nullptr;
  sideContent_ = nullptr;
  const CaptionStore::ProjectPtr project = store_.selected();
  empty_->setVisible(!project);
  if (!project) return;

  area_ = new QWidget;
  auto* row = new QHBoxLayout(area_);
  row->setContentsMargins(24, 20, 24, 20);
  row->setSpacing(16);

  auto* left = new QVBoxLayout;
  left->setSpacing(16);
  left->addWidget(new DeskHeader(*project));
  // A draft that could not be saved stays said under the heading until a save works.
  left->addWidget(new FailureNotice(&store_, &CaptionStore::saveErrorChanged, [this] { return store_.saveError(); }));
  // The player column takes all the width the side column leaves.
  playerColumn_ = new PlayerColumn(&store_, project.get(), playback_.get(), clock_);
  playerColumn_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  left->addWidget(playerColumn_, 1);
  row->addLayout(left, 1);

  auto* column = new QWidget;
  column->setFixedWidth(360);
  auto* right = new QVBoxLayout(column);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(16);
  pauseRow_ = new PauseRow(*project, store_);
  right->addWidget(pauseRow_);
  side_ = new TessikPanel;
  auto* stack = new QVBoxLayout(side_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  // The callback replaces only the content below the switch, so the switch is not deleted while
  // its own handler runs.
  switch_ = new SegmentedSwitch(sideOptions(), int(panel_), [this](const QVariant& v) {
    setPanel(SidePanel(v.toInt()));
  });
  stack->addSpacing(10);
  stack->addWidget(switch_, 0, Qt::AlignHCenter);
  stack->addSpacing(10);
  stack->addWidget(new Hairline);
  right->addWidget(side_, 1);
  row->addWidget(column);
  layout_->addWidget(area_, 1);
  // Both calls come last because they return without effect until side_ and pauseRow_ are set.
  buildSide();
  refreshPauseRow();
}

// Replaces just the panel's content and leaves the rest of the area standing. It does nothing
// before rebuild() has made side_.
void CaptionDesk::buildSide() {
  if (!side_) return;
  delete sideContent_;
  sideContent_ = nullptr;
  const CaptionStore::ProjectPtr project = store_.selected();
  if (!project) return;
  // Each face starts fresh: find bar closed, preset naming empty.
  if (panel_ == SidePanel::transcript) sideContent_ = new TranscriptPanel(*project, store_, clock_);
  else sideContent_ = new StylePanel(store_, project);
  // The cast relies on rebuild() giving side_ a QVBoxLayout.
  static_cast<QVBoxLayout*>(side_->layout())->addWidget(sideContent_, 1);
}

// Playback pauses when the desk is hidden, and showing it again does not resume it here.
void CaptionDesk::hideEvent(QHideEvent* event) {
  playback_->pause();
  QWidget::hideEvent(event);
}
