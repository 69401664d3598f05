/*
 * Switches the captions page between a start screen and an editing desk, following the store's
 * project list. refresh() picks the face and builds or deletes the desk; refreshIntro() separately
 * adds or removes the speech model panel on the start screen. The start screen lives as long as
 * the page, while the desk exists only between the first visible refresh with a project and the
 * list becoming empty.
 */
#include "Features/Captions/Views/CaptionsView/CaptionsView.h"

#include "Components/Fade.h"
#include "Components/PanelHeader.h"
#include "Components/SectionPanel.h"
#include "Components/Stage.h"
#include "Core/WhisperModels.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/Captions/Views/CaptionsView/CaptionDesk.h"
#include "Features/Captions/Views/ModelViews/ModelList.h"
#include "Features/Files/Views/FileBar.h"
#include "Features/Files/Views/FileChooser.h"

#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

bool anyInstalled(const WhisperModels& models) {
  for (WhisperModel model : allWhisperModels)
    if (models.state(model).kind == WhisperModels::State::Kind::installed) return true;
  return false;
}

}

CaptionsView::CaptionsView(CaptionStore& store, std::shared_ptr<AudioOutput> output, QWidget* parent)
    : QWidget(parent), store_(store), output_(std::move(output)), faces_(new QStackedLayout(this)) {
  start_ = new Stage(Tab::captions, new FileBar(true, QStringLiteral("Drop videos anywhere on this page"),
                                                QStringLiteral("Choose videos"), [this] { choose(store_, window()); }));
  faces_->addWidget(start_);
  connect(&store, &CaptionStore::projectsChanged, this, &CaptionsView::refresh);
  connect(&store.models(), &WhisperModels::stateChanged, this, &CaptionsView::refreshIntro);
  refreshIntro();
  refresh();
}

// The store is captured by reference and used when the files are chosen, so it must outlive the
// open chooser.
void CaptionsView::choose(CaptionStore& store, QWidget* parent) {
  FileChooser::open({{MediaKind::video, MediaKind::audio}, QStringLiteral("Choose videos")},
                    [&store](const QStringList& files) { store.addFiles(files); }, parent);
}

bool CaptionsView::showsDesk() const { return desk_ && faces_->currentWidget() == desk_; }

QWidget* CaptionsView::modelPanel() const { return start_->intro(); }

void CaptionsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Catches up on projects added while the page was hidden, when refresh() builds no desk.
  // Spontaneous events come from the window system, such as a restored window, and need no
  // catching up.
  if (!event->spontaneous()) refresh();
}


void CaptionsView::refresh() {
  if (store_.projects().isEmpty()) {
    // False on the constructor's call, as the first widget added to the stack is already current.
    // When it is true the desk exists.
    if (faces_->currentWidget() != start_) {
      Fade::ghost(desk_, Motion::exit());
      Fade::in(start_, Motion::enter());
    }
    faces_->setCurrentWidget(start_);
    // The desk goes only after the start screen is current, and the pointer is cleared because
    // showsDesk() and the next refresh() test it.
    delete desk_;
    desk_ = nullptr;
    return;
  }
  // Building the desk waits until the page is visible. The empty case above is handled even while
  // hidden, so a desk never outlasts the last project.
  if (!isVisible()) return;
  if (!desk_) {
    desk_ = new CaptionDesk(store_, output_);
    faces_->addWidget(desk_);
  }
  if (faces_->currentWidget() != desk_) {
    // The desk comes in just after the start screen has begun to go.
    Fade::ghost(start_, Motion::exit());
    Fade::in(desk_, Motion::enter(), 80);
    faces_->setCurrentWidget(desk_);
  }
}

void CaptionsView::refreshIntro() {
  const bool wanted = !anyInstalled(store_.models());
  // Model states can change without altering the answer; the existing panel and its list are then
  // kept rather than rebuilt.
  if (wanted == (start_->intro() != nullptr)) return;
  if (!wanted) {
    start_->setIntro(nullptr);
    return;
  }
  auto* panel = new SectionPanel;
  panel->addWidget(new PanelHeader(QStringLiteral("Speech model"), 0));
  auto* list = new QWidget;
  auto* inset = new QVBoxLayout(list);
  inset->setContentsMargins(6, 0, 6, 6);
  inset->addWidget(new ModelList(store_.models(), ModelListLayout::compact));
  panel->addWidget(list);
  start_->setIntro(panel);
}
