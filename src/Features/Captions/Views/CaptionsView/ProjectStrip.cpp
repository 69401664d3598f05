#include "Features/Captions/Views/CaptionsView/ProjectStrip.h"

#include "Components/FilledPressButton.h"
#include "Components/Icon.h"
#include "Components/ProgressRing.h"
#include "Components/TessikIconButton.h"
#include "Components/TessikSpinner.h"
#include "Core/Theme.h"
#include "Features/Captions/Engine/CaptionPhase.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Store/CaptionStore.h"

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

constexpr int face = 28;

bool working(CaptionPhase::Kind kind) {
  using K = CaptionPhase::Kind;
  return kind == K::preparing || kind == K::queued || kind == K::extracting || kind == K::transcribing ||
         kind == K::finishing;
}

// The fade at the end of an overflowing row: the header colour over its last 24 pt.
class Fade : public QWidget {
public:
  explicit Fade(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), 0);
    QColor clear = Theme::shell;
    clear.setAlphaF(0);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(1, Theme::shell);
    painter.fillRect(rect(), gradient);
  }
};

}

ProjectThumb::ProjectThumb(std::shared_ptr<CaptionProject> project, CaptionStore& store, QWidget* parent)
    : QWidget(parent), project_(std::move(project)), store_(store) {
  setFixedSize(side, side);
  setCursor(Qt::ArrowCursor);
  remove_ = new TessikIconButtonShell(
      14, Theme::ink, QStringLiteral("Remove"),
      [](QPainter& painter, const QRectF& rect) { Icon::draw(painter, rect, IconName::close, 10, Theme::inverse); },
      this);
  remove_->setFixedSize(14, 14);
  remove_->setFills(Theme::ink, Qt::white);
  remove_->move(side - 14 + 2 - 1, -2 + 1);
  remove_->hide();
  connect(remove_, &QAbstractButton::clicked, this, &ProjectThumb::remove);
  for (auto signal : {&CaptionProject::phaseChanged, &CaptionProject::thumbnailChanged, &CaptionProject::mediaChanged,
                      &CaptionProject::draftChanged})
    connect(project_.get(), signal, this, &ProjectThumb::refresh);
  connect(&store_, &CaptionStore::selectedIDChanged, this, qOverload<>(&QWidget::update));
  refresh();
}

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

void ProjectThumb::refresh() {
  setToolTip(displayName());
  setAccessibleName(displayName());
  setAccessibleDescription(project_->phase().text());
  delete badge_;
  badge_ = nullptr;
  const CaptionPhase& phase = project_->phase();
  using K = CaptionPhase::Kind;
  if (phase.kind == K::preparing || phase.kind == K::queued) badge_ = new TessikSpinner(Theme::ink, 12, this);
  else if (const auto ring = ringValue(phase)) badge_ = new ProgressRing(*ring, 16, 2, this);
  else if (phase.kind == K::failed) badge_ = new Icon(IconName::alertCircle, 14, Theme::danger, this);
  else if (phase.kind == K::needsModel) badge_ = new Icon(IconName::microphone, 14, Theme::ink, this);
  if (badge_) {
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QSize size = badge_->sizeHint();
    badge_->setGeometry((side - size.width()) / 2, (side - size.height()) / 2, size.width(), size.height());
    badge_->show();
    remove_->raise();
  }
  update();
}

void ProjectThumb::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF square(3, 3, face, face);
  const QPainterPath shape = Theme::continuous(square, 7);
  painter.save();
  painter.setClipPath(shape);
  painter.fillRect(square, Theme::fill);
  const QImage& image = project_->thumbnail();
  if (!image.isNull()) {
    painter.setOpacity(pictureOpacity());
    // Fill the square, cropping what overflows.
    const QSizeF scaled = QSizeF(image.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(square.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    painter.drawImage(target, image);
    painter.setOpacity(1);
  } else {
    const bool audio = project_->media() && !project_->media()->hasVideo;
    Icon::draw(painter, square, audio ? IconName::headphones : IconName::video, 14, Theme::iconMuted);
  }
  painter.restore();
  const bool sel = selected();
  painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, hovering_ && !sel ? 0.2 : 0.06), 1));
  painter.drawPath(Theme::continuous(square.adjusted(0.5, 0.5, -0.5, -0.5), 6.5));
  if (sel) {
    painter.setPen(QPen(Theme::ink, 1.5));
    painter.drawPath(Theme::continuous(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 9.25));
  }
}

void ProjectThumb::enterEvent(QEnterEvent*) {
  hovering_ = true;
  remove_->show();
  remove_->raise();
  update();
}

void ProjectThumb::leaveEvent(QEvent*) {
  hovering_ = false;
  remove_->hide();
  update();
}

void ProjectThumb::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) store_.select(project_->id());
}

void ProjectThumb::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu;
  menu.addAction(QStringLiteral("Remove"), this, &ProjectThumb::remove);
  menu.exec(event->globalPos());
}

void ProjectThumb::remove() {
  // The store deletes this thumbnail while it rebuilds the strip: go on a later turn.
  const QUuid id = project_->id();
  CaptionStore* store = &store_;
  QMetaObject::invokeMethod(
      &store_, [store, id] { store->remove({id}); }, Qt::QueuedConnection);
}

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
  auto* addBox = new QWidget;
  auto* addLayout = new QHBoxLayout(addBox);
  addLayout->setContentsMargins(3, 3, 3, 3);
  addLayout->addWidget(add_);
  row->addWidget(addBox);

  scroll_ = new QScrollArea;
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
  scroll_->viewport()->installEventFilter(this);
  row->addWidget(scroll_);
  fade_ = new Fade(scroll_);
  connect(&scroll_position_, &AnimatedValue::changed, this,
          [this] { scroll_->horizontalScrollBar()->setValue(static_cast<int>(std::lround(scroll_position_.toDouble()))); });

  connect(&store_, &CaptionStore::projectsChanged, this, &ProjectStrip::rebuild);
  connect(&store_, &CaptionStore::selectedIDChanged, this, &ProjectStrip::centreSelection);
  rebuild();
}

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
      thumb->show();
      ordered.append(thumb);
    }
  }
  qDeleteAll(old);
  const int n = static_cast<int>(ordered.size());
  for (int i = 0; i < n; ++i) ordered[i]->move(36 * i, 4);
  row_->resize(static_cast<int>(contentWidth(n)), stripHeight);
  const int shown = static_cast<int>(std::ceil(shownWidth(width_, n)));
  scroll_->setFixedWidth(shown);
  fade_->setGeometry(shown - 24, 0, 24, stripHeight);
  fade_->setVisible(overflowing());
  fade_->raise();
  updateGeometry();
  centreSelection();
}

void ProjectStrip::centreSelection() {
  const auto& id = store_.selectedID();
  if (!id) return;
  for (ProjectThumb* thumb : thumbs()) {
    if (thumb->project()->id() != *id) continue;
    QScrollBar* bar = scroll_->horizontalScrollBar();
    const double target = std::clamp(thumb->geometry().center().x() - scroll_->viewport()->width() / 2.0, 0.0,
                                     double(bar->maximum()));
    scroll_position_.jumpTo(double(bar->value()));
    scroll_position_.setTarget(target, Motion::dock());
    return;
  }
}

bool ProjectStrip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize) centreSelection();
  return QWidget::eventFilter(watched, event);
}
