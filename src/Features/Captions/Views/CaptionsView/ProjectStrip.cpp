/*
 * Keeps a row of document thumbnails in step with the store. When the store's projects change, the
 * strip reuses the thumbnails of documents still open, creates the missing ones, deletes the rest
 * and gives each a slot 36 apart. A click on a thumbnail only asks the store to select; the
 * store's selection signal then draws the ring, centres the row and moves the Tab stop. Each
 * remove button is a sibling of its thumbnail in the row, so the thumbnail has to place, show and
 * delete it itself.
 */
#include "Features/Captions/Views/CaptionsView/ProjectStrip.h"

#include "Components/FilledPressButton.h"
#include "Components/Fade.h"
#include "Components/KitKeys.h"
#include "Components/Icon.h"
#include "Components/ProgressRing.h"
#include "Components/TessikSpinner.h"
#include "Core/Theme.h"
#include "Features/Captions/Engine/CaptionPhase.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Store/CaptionStore.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Side of the picture square. It sits 3 in from each edge of the 34 thumbnail (3 + 28 + 3), which
// leaves the margin where the selection ring is drawn.
constexpr int face = 28;

// Decides whether the poster is dimmed. Waiting counts as work here, while failed and needsModel
// do not, so those keep a full-strength poster under their badge.
bool working(CaptionPhase::Kind kind) {
  using K = CaptionPhase::Kind;
  return kind == K::preparing || kind == K::queued || kind == K::extracting || kind == K::transcribing ||
         kind == K::finishing;
}

// The fade at the end of an overflowing row: the header colour over its last 24 pt.
class EndFade : public QWidget {
public:
  // It lies over the last thumbnails, so clicks and hover have to pass through it to reach them.
  explicit EndFade(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), 0);
    // The same colour at alpha 0, so that only the opacity changes along the gradient and not the
    // hue.
    QColor clear = Theme::shell;
    clear.setAlphaF(0);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(1, Theme::shell);
    painter.fillRect(rect(), gradient);
  }
};

}

// The thumbnail's remove button: the close icon on an ink disc with the card
// colour around it, fading in with Motion::enter and out with Motion::exit.
class ThumbRemove : public FilledPressButton {
public:
  // The parent is the thumbnail's own parent, because a child would be clipped at the thumbnail's
  // edge. The thumbnail must therefore already have its parent when this is built.
  explicit ThumbRemove(ProjectThumb* thumb)
      : FilledPressButton(
            [](const QRectF& r) {
              QPainterPath path;
              // The frame is 17 across (14 + 2 * 1.5); taking 1.5 off each side leaves the 14
              // disc, and paintContent fills the rim around it.
              path.addEllipse(r.adjusted(ProjectThumb::removeRing, ProjectThumb::removeRing,
                                         -ProjectThumb::removeRing, -ProjectThumb::removeRing));
              return path;
            },
            Theme::ink, Qt::white, thumb->parentWidget()),
        thumb_(thumb) {
    const QRectF r = ProjectThumb::removeRect();
    setFixedSize(static_cast<int>(std::ceil(r.width())), static_cast<int>(std::ceil(r.height())));
    setToolTip(QStringLiteral("Remove"));
    setAccessibleName(QStringLiteral("Remove"));
    // Shown only under the pointer; keyboard users have the menu and the named action.
    setFocusPolicy(Qt::NoFocus);
    // The widget stays visible until the fade out reaches 0. The shown_ test keeps a fade in,
    // which also starts from 0, from hiding the button at its first step.
    connect(&opacity_, &AnimatedValue::changed, this, [this] {
      update();
      if (opacity_.toDouble() <= 0 && !shown_) hide();
    });
    hide();
  }

  double opacity() const { return opacity_.toDouble(); }
  // Gone at once, as a thumbnail that leaves the screen starts out of hover.
  void drop() {
    shown_ = false;
    opacity_.jumpTo(0.0);
    hide();
  }
  // The state last asked for, which differs from what is on screen while a fade is still running.
  bool meantShown() const { return shown_; }

  void setShown(bool on) {
    if (shown_ == on) return;
    shown_ = on;
    // It has to be visible before the fade in can be seen. It is raised because thumbnails added
    // to the row later would otherwise lie above it.
    if (on) {
      show();
      raise();
    }
    opacity_.setTarget(on ? 1.0 : 0.0, on ? Motion::enter() : Motion::exit());
  }

protected:
  void paintContent(QPainter& painter, const QRectF& rect) override {
    // Set once for the ring, the disc and the icon, so the three fade together.
    painter.setOpacity(opacity_.toDouble());
    QPainterPath ring;
    ring.addEllipse(rect);
    painter.fillPath(ring, Theme::card);
    FilledPressButton::paintContent(painter, rect);
  }
  void paintLabel(QPainter& painter, const QRectF& rect) override {
    Icon::draw(painter, rect, IconName::close, 10, Theme::inverse);
  }
  void enterEvent(QEnterEvent* event) override {
    FilledPressButton::enterEvent(event);
    // The pointer may have come from the thumbnail, so the thumbnail works out hover again for the
    // pair.
    thumb_->followHover();
  }
  void leaveEvent(QEvent* event) override {
    FilledPressButton::leaveEvent(event);
    thumb_->followHover();
  }

private:
  ProjectThumb* thumb_;
  AnimatedValue opacity_{0.0};
  bool shown_ = false;
};

namespace {

// Presents a thumbnail as a selectable button whose value is the phase text. Its named Remove
// action works without the pointer, which the visible remove button needs.
class ThumbAccessible : public QAccessibleWidget {
public:
  explicit ThumbAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}

  ProjectThumb* thumb() const { return static_cast<ProjectThumb*>(widget()); }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return thumb()->displayName();
    if (t == QAccessible::Value) return thumb()->project()->phase().text();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    s.selected = thumb()->selected();
    return s;
  }
  QStringList actionNames() const override { return {pressAction(), removeAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction()) thumb()->click();
    else if (name == removeAction()) thumb()->remove();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  static QString removeAction() { return QStringLiteral("Remove"); }
};

// Qt asks with a class name and the object; returning null leaves other classes to other
// factories. The name is compared as text, so renaming ProjectThumb means changing it here too.
QAccessibleInterface* thumbFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("ProjectThumb") && object && object->isWidgetType())
    return new ThumbAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}

ProjectThumb::ProjectThumb(std::shared_ptr<CaptionProject> project, CaptionStore& store, QWidget* parent)
    : TessikPressButton(parent), project_(std::move(project)), store_(store) {
  // The initialiser of a local static runs once, so the factory is installed with the first
  // thumbnail and not again for later ones.
  static const bool installed = [] {
    QAccessible::installFactory(thumbFactory);
    return true;
  }();
  (void)installed;
  setFixedSize(side, side);
  setCursor(Qt::ArrowCursor);
  setAttribute(Qt::WA_Hover);
  remove_ = new ThumbRemove(this);
  connect(remove_, &QAbstractButton::clicked, this, &ProjectThumb::remove);
  connect(this, &QAbstractButton::clicked, this, [this] { store_.select(project_->id()); });
  for (auto* value : {&border_, &ring_}) connect(value, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
  // Only x is animated; y comes from slot_, so slot_ has to be set before x_ is given a new
  // target.
  connect(&x_, &AnimatedValue::changed, this, [this] { move(static_cast<int>(std::lround(x_.toDouble())), slot_.y()); });
  for (auto signal : {&CaptionProject::phaseChanged, &CaptionProject::thumbnailChanged, &CaptionProject::mediaChanged,
                      &CaptionProject::draftChanged})
    connect(project_.get(), signal, this, &ProjectThumb::refresh);
  connect(&store_, &CaptionStore::selectedIDChanged, this, &ProjectThumb::followSelection);
  // Jumps rather than fades, so a thumbnail created for the selected document starts with its full
  // ring.
  ring_.jumpTo(selected() ? 1.0 : 0.0);
  refresh();
}

// The remove button belongs to the row, not to this widget, so it has to go here. If the row has
// deleted it already, the QPointer is null and the delete does nothing.
ProjectThumb::~ProjectThumb() { delete remove_.data(); }

bool ProjectThumb::selected() const { return store_.selectedID() == project_->id(); }

QString ProjectThumb::displayName() const {
  if (project_->draft().name && !project_->draft().name->isEmpty()) return *project_->draft().name;
  return QFileInfo(project_->url()).fileName();
}

double ProjectThumb::pictureOpacity() const { return working(project_->phase().kind) ? 0.45 : 1.0; }

std::optional<double> ProjectThumb::ringValue(const CaptionPhase& phase) {
  switch (phase.kind) {
    case CaptionPhase::Kind::extracting: return 0.08 * phase.fraction;
    case CaptionPhase::Kind::transcribing: return 0.08 + 0.88 * phase.fraction;
    case CaptionPhase::Kind::finishing: return 0.97;
    default: return std::nullopt;
  }
}

QWidget* ProjectThumb::removeButton() const { return remove_; }

double ProjectThumb::removeOpacity() const {
  return remove_ ? static_cast<const ThumbRemove*>(remove_.data())->opacity() : 0.0;
}

// Runs on each phase, thumbnail, media or draft change. The badge is thrown away and made again
// instead of updated, so no pointer to it may be kept across a call.
void ProjectThumb::refresh() {
  setToolTip(displayName());
  setAccessibleName(displayName());
  delete badge_;
  badge_ = nullptr;
  const CaptionPhase& phase = project_->phase();
  using K = CaptionPhase::Kind;
  if (phase.kind == K::preparing || phase.kind == K::queued) badge_ = new TessikSpinner(Theme::ink, 12, this);
  else if (const auto ring = ringValue(phase)) badge_ = new ProgressRing(*ring, 16, 2, this);
  else if (phase.kind == K::failed) badge_ = new Icon(IconName::alertCircle, 14, Theme::danger, this);
  else if (phase.kind == K::needsModel) badge_ = new Icon(IconName::microphone, 14, Theme::ink, this);
  if (badge_) {
    // The badge covers the middle of the button and would otherwise take its clicks and hover.
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QSize size = badge_->sizeHint();
    // Centres the badge by its size hint: one 16 wide starts at (34 - 16) / 2 = 9.
    badge_->setGeometry((side - size.width()) / 2, (side - size.height()) / 2, size.width(), size.height());
    // A child made after its parent is on screen stays hidden until it is shown.
    badge_->show();
  }
  QAccessibleValueChangeEvent changed(this, phase.text());
  QAccessible::updateAccessibility(&changed);
  update();
}

// Treats the thumbnail and its remove button as one hover area. The button reaches past the
// corner, so either widget under the pointer keeps both lit.
void ProjectThumb::followHover() {
  const bool over = underMouse() || (remove_ && remove_->underMouse());
  if (hovering_ != over) {
    hovering_ = over;
    // The brighter border marks an unselected thumbnail under the pointer; a selected one has the
    // ring instead and stays at 0.06.
    border_.setTarget(hovering_ && !selected() ? 0.2 : 0.06, Motion::hover());
  }
  if (auto* button = static_cast<ThumbRemove*>(remove_.data())) button->setShown(hovering_ && isVisible());
}

void ProjectThumb::followSelection() {
  const bool on = selected();
  ring_.setTarget(on ? 1.0 : 0.0, Motion::hover());
  // Hover may not have changed, but the border depends on selection too, so its target is worked
  // out again.
  border_.setTarget(hovering_ && !on ? 0.2 : 0.06, Motion::hover());
  QAccessibleEvent changed(this, QAccessible::StateChanged);
  QAccessible::updateAccessibility(&changed);
}

void ProjectThumb::slideTo(QPoint at) {
  // slot_ starts at (-1, -1), and a negative x means the thumbnail has never been placed.
  const bool first = slot_.x() < 0;
  slot_ = at;
  x_.setTarget(double(at.x()), Motion::dock(), first);
  // Needed for the y as well: the first slot is at x 0, where x_ already starts, so the animated
  // value alone might not cause a move.
  if (first) move(at);
}

void ProjectThumb::placeRemove() {
  if (!remove_) return;
  const QRectF r = removeRect();
  // The rectangle is relative to the thumbnail and the button lives in the row, so pos() is added:
  // a thumbnail at (36, 4) puts its button at (55, 2).
  remove_->move(pos() + QPoint(static_cast<int>(std::lround(r.x())), static_cast<int>(std::lround(r.y()))));
}

QPainterPath ProjectThumb::focusShape(const QRectF& rect) const { return Theme::continuous(rect, 10); }

// Paints from the inside out: the picture or icon clipped to the square, the thin border on its
// edge, then the ring in the outer margin.
void ProjectThumb::paintContent(QPainter& painter, const QRectF& rect) {
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF square(rect.x() + 3, rect.y() + 3, face, face);
  const QPainterPath shape = Theme::continuous(square, 7);
  painter.save();
  painter.setClipPath(shape, Qt::IntersectClip);
  painter.fillRect(square, Theme::fill);
  const QImage& image = project_->thumbnail();
  if (!image.isNull()) {
    painter.setOpacity(pictureOpacity());
    // Fill the square, cropping what overflows.
    const QSizeF scaled = QSizeF(image.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
    // Centres the enlarged image so both sides lose the same amount: 1920 x 1080 becomes about
    // 49.8 x 28, and some 10.9 is cut off left and right.
    const QRectF target(square.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    painter.drawImage(target, image);
    painter.setOpacity(1);
  } else {
    // Until the media is known the video icon stands in; headphones need media that is known to
    // have no video.
    const bool audio = project_->media() && !project_->media()->hasVideo;
    Icon::draw(painter, square, audio ? IconName::headphones : IconName::video, 14, Theme::iconMuted);
  }
  // Drops the clip, without which the ring outside the square would not show.
  painter.restore();
  painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, border_.toDouble()), 1));
  painter.drawPath(Theme::continuous(square.adjusted(0.5, 0.5, -0.5, -0.5), 6.5));
  if (const double ring = ring_.toDouble(); ring > 0) {
    QColor ink = Theme::ink;
    ink.setAlphaF(static_cast<float>(std::min(ring, 1.0)));
    painter.setPen(QPen(ink, 1.5));
    // Inset by half the 1.5 pen, so the stroke covers the outermost 1.5 and leaves 1.5 clear
    // before the picture at 3.
    painter.drawPath(Theme::continuous(rect.adjusted(0.75, 0.75, -0.75, -0.75), 9.25));
  }
}

void ProjectThumb::enterEvent(QEnterEvent* event) {
  TessikPressButton::enterEvent(event);
  followHover();
}

void ProjectThumb::leaveEvent(QEvent* event) {
  // Queued because the leave comes before the remove button's enter: asked at once, neither widget
  // would be under the pointer and the button would start to fade out.
  TessikPressButton::leaveEvent(event);
  // Leaving onto the remove button keeps the hover.
  QMetaObject::invokeMethod(this, &ProjectThumb::followHover, Qt::QueuedConnection);
}

void ProjectThumb::moveEvent(QMoveEvent*) { placeRemove(); }

void ProjectThumb::showEvent(QShowEvent* event) {
  TessikPressButton::showEvent(event);
  placeRemove();
}

void ProjectThumb::hideEvent(QHideEvent* event) {
  hovering_ = false;
  border_.jumpTo(0.06);
  if (remove_) static_cast<ThumbRemove*>(remove_.data())->drop();
  TessikPressButton::hideEvent(event);
}

void ProjectThumb::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu;
  menu.addAction(QStringLiteral("Remove"), this, &ProjectThumb::remove);
  menu.exec(event->globalPos());
}

void ProjectThumb::remove() {
  // The store deletes this thumbnail while it rebuilds the strip: go on a later turn.
  const QUuid id = project_->id();
  // The call carries the store and a copied id, not this thumbnail. With the store as its context
  // it is dropped if the store goes first.
  CaptionStore* store = &store_;
  QMetaObject::invokeMethod(
      &store_, [store, id] { store->remove({id}); }, Qt::QueuedConnection);
}

// For width 300, ten documents need 364 but get 300 - 36 - 4 = 260, so the row scrolls. One
// document needs 40 and still gets 42. A width of 0, before one is set, also gives 42.
double ProjectStrip::shownWidth(double width, int count) {
  return std::max(42.0, std::min(width - 36 - 4, contentWidth(count)));
}

ProjectStrip::ProjectStrip(CaptionStore& store, std::function<void()> onChoose, QWidget* parent)
    : QWidget(parent), store_(store) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  add_ = new FilledPressButton(FilledPressButton::rounded(7), Theme::fill, Theme::fillHover);
  add_->setContentPainter(
      [](QPainter& painter, const QRectF& rect) { Icon::draw(painter, rect, IconName::plus, 15, Theme::textSecondary); });
  add_->setFixedSize(28, 28);
  add_->setToolTip(QStringLiteral("Choose videos"));
  add_->setAccessibleName(QStringLiteral("Choose videos"));
  connect(add_, &QAbstractButton::clicked, this, [onChoose = std::move(onChoose)] {
    if (onChoose) onChoose();
  });
  // The margins make the 28 button a 34 box, as wide as a thumbnail; sizeHint counts on this 34
  // and the row spacing of 4.
  auto* addBox = new QWidget;
  auto* addLayout = new QHBoxLayout(addBox);
  addLayout->setContentsMargins(3, 3, 3, 3);
  addLayout->addWidget(add_);
  row->addWidget(addBox);

  scroll_ = new QScrollArea;
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette palette = scroll_->palette();
  for (auto role : {QPalette::Window, QPalette::Base}) palette.setColor(role, Theme::shell);
  scroll_->setPalette(palette);
  scroll_->viewport()->setPalette(palette);
  scroll_->viewport()->setAutoFillBackground(true);
  scroll_->setFixedHeight(stripHeight);
  row_ = new QWidget;
  row_->setAutoFillBackground(false);
  scroll_->setWidget(row_);
  // The viewport gets its new width only when the layout runs, after rebuild has returned, so
  // eventFilter centres the selection again on that resize.
  scroll_->viewport()->installEventFilter(this);
  row->addWidget(scroll_);
  // A child of the scroll area and not of the scrolled row, so it stays at the right end while the
  // thumbnails move beneath it.
  fade_ = new EndFade(scroll_);
  // The thumbnails are one Tab stop, the selected one; the arrows move along them.
  roving_ = new RovingFocus(this);
  connect(&scroll_position_, &AnimatedValue::changed, this,
          [this] { scroll_->horizontalScrollBar()->setValue(static_cast<int>(std::lround(scroll_position_.toDouble()))); });

  connect(&store_, &CaptionStore::projectsChanged, this, &ProjectStrip::rebuild);
  connect(&store_, &CaptionStore::selectedIDChanged, this, &ProjectStrip::centreSelection);
  connect(&store_, &CaptionStore::selectedIDChanged, this, &ProjectStrip::followFocusStop);
  rebuild();
}

// Finds thumbnails by type, which leaves out the remove buttons in the same row. They come in
// child order, which need not be the order on screen.
QList<ProjectThumb*> ProjectStrip::thumbs() const { return row_->findChildren<ProjectThumb*>(Qt::FindDirectChildrenOnly); }

bool ProjectStrip::overflowing() const { return overflows(width_, static_cast<int>(store_.projects().size())); }

void ProjectStrip::setAvailableWidth(double width) {
  if (width_ == width) return;
  width_ = width;
  rebuild();
}

QSize ProjectStrip::sizeHint() const {
  const int n = static_cast<int>(store_.projects().size());
  return {34 + 4 + static_cast<int>(std::ceil(shownWidth(width_, n))), stripHeight};
}

// Documents are matched by shared pointer. Whatever is left in old after the loop has no document
// in the store any more and is deleted.
void ProjectStrip::rebuild() {
  // Keep the thumbnails of documents still open, in the store's order.
  QList<ProjectThumb*> old = thumbs();
  QList<ProjectThumb*> ordered;
  for (const auto& project : store_.projects()) {
    auto found = std::find_if(old.begin(), old.end(), [&](ProjectThumb* t) { return t->project() == project; });
    if (found != old.end()) {
      ordered.append(*found);
      old.erase(found);
    } else {
      auto* thumb = new ProjectThumb(project, store_, row_);
      // The first placement goes straight to the slot, so a new thumbnail does not slide in from
      // the left.
      thumb->slideTo(QPoint(36 * static_cast<int>(ordered.size()), 4));
      thumb->show();
      // A document added to a strip already on screen fades in while the others make room.
      if (isVisible()) Fade::in(thumb, Motion::dock());
      ordered.append(thumb);
    }
  }
  qDeleteAll(old);
  const int n = static_cast<int>(ordered.size());
  // Kept thumbnails slide to their new slots here; new ones are already there.
  for (int i = 0; i < n; ++i) ordered[i]->slideTo(QPoint(36 * i, 4));
  roving_->setControls(QList<QWidget*>(ordered.begin(), ordered.end()), std::max(n, 1));
  followFocusStop();
  // The scroll area does not resize its widget by itself, so the row's width has to be set for the
  // scroll range to be right.
  row_->resize(static_cast<int>(contentWidth(n)), stripHeight);
  const int shown = static_cast<int>(std::ceil(shownWidth(width_, n)));
  scroll_->setFixedWidth(shown);
  fade_->setGeometry(shown - 24, 0, 24, stripHeight);
  fade_->setVisible(overflowing());
  fade_->raise();
  updateGeometry();
  centreSelection();
}

// Puts the Tab stop on the selected thumbnail, or on the first when none is selected. It reads the
// controls held by roving_, so rebuild has to hand those over first.
void ProjectStrip::followFocusStop() {
  const QList<QWidget*> controls = roving_->controls();
  for (qsizetype i = 0; i < controls.size(); ++i)
    if (controls[i] && static_cast<ProjectThumb*>(controls[i])->selected()) return roving_->setCurrent(static_cast<int>(i));
  roving_->setCurrent(0);
}

void ProjectStrip::centreSelection() {
  const auto& id = store_.selectedID();
  if (!id) return;
  for (ProjectThumb* thumb : thumbs()) {
    if (thumb->project()->id() != *id) continue;
    QScrollBar* bar = scroll_->horizontalScrollBar();
    // With ten documents in a 260 viewport the sixth thumbnail has its centre at 196, giving 196 -
    // 130 = 66. The last would give 210 and is held to the bar's maximum, 364 - 260 = 104.
    const double target = std::clamp(thumb->geometry().center().x() - scroll_->viewport()->width() / 2.0, 0.0,
                                     double(bar->maximum()));
    // The bar may have been scrolled by hand since the last animation, so the slide starts from
    // where it really is.
    scroll_position_.jumpTo(double(bar->value()));
    scroll_position_.setTarget(target, Motion::dock());
    return;
  }
}

bool ProjectStrip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize) centreSelection();
  return QWidget::eventFilter(watched, event);
}
