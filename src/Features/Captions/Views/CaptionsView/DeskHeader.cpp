/*
 * Shows a document's name above a status line and lets the name be edited in place. refresh()
 * reads the project and sets what is visible, then place() works out the geometry by hand, since
 * the header has no layout. The editing_ flag decides between name and field, and it also makes
 * sure that a rename ends only once, by commit() or cancel(). Project signals go through a
 * coalesced refresh, while the header's own steps refresh at once.
 */
#include "Features/Captions/Views/CaptionsView/DeskHeader.h"

#include "Components/CoalescedRefresh.h"
#include "Components/RoundedFill.h"
#include "Components/TessikIconButton.h"
#include "Core/AlloText.h"
#include "Core/DisplayFormat.h"
#include "Features/Captions/Engine/CaptionProject.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace {

constexpr int firstLine = 20;
constexpr int lineGap = 3;
constexpr int fieldMinimum = 120;

QFont headlineFont() { return AlloText(QString(), TypeStyle::headline, {}).font(); }

// The name on one line, cut in the middle when it does not fit.
class NameView : public QWidget {
public:
  explicit NameView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents, false); }
  void setName(const QString& name) {
    name_ = name;
    setToolTip(name);
    update();
  }
  // Rounded up so that the name is not cut for a fraction of a pixel: an advance of 100.3 asks for
  // 101.
  double idealWidth() const { return std::ceil(QFontMetricsF(headlineFont()).horizontalAdvance(name_)); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(headlineFont());
    painter.setPen(Theme::ink);
    // Cut at paint time, so the text follows the present width while name_ and the tooltip keep
    // the full name.
    const QString shown = QFontMetricsF(headlineFont()).elidedText(name_, Qt::ElideMiddle, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
  }

private:
  QString name_;
};

}

// The backing is a child of the header's parent, so it would not go with the header. If the parent
// has already destroyed it, the pointer is null and the delete does nothing.
DeskHeader::~DeskHeader() { delete backing_; }

DeskHeader::DeskHeader(CaptionProject& project, QWidget* parent)
    : QWidget(parent),
      project_(project),
      nameView_(new NameView(this)),
      rename_(new TessikIconButton(IconName::pencil, 13, 24, QStringLiteral("Rename"), this)),
      field_(new QLineEdit(this)),
      status_(new StatusLine({}, StatusLine::Tone::plain, this)),
      refresh_(new CoalescedRefresh(this, [this] { refresh(); })) {
  setFixedHeight(40);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  field_->setFrame(false);
  field_->setPlaceholderText(QStringLiteral("Name"));
  field_->setFont(headlineFont());
  QPalette palette = field_->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, Theme::ink);
  palette.setColor(QPalette::Highlight, Theme::brand);
  palette.setColor(QPalette::PlaceholderText, Theme::textTertiary);
  field_->setPalette(palette);
  field_->hide();
  // The line edit reports Return by a signal, but Escape and the reason for a lost focus have to
  // be read from its events.
  field_->installEventFilter(this);
  connect(field_, &QLineEdit::returnPressed, this, &DeskHeader::commit);
  // The field grows and shrinks with the text as it is typed.
  connect(field_, &QLineEdit::textChanged, this, &DeskHeader::place);
  connect(rename_, &QAbstractButton::clicked, this, &DeskHeader::startRename);
  for (auto signal : {&CaptionProject::draftChanged, &CaptionProject::phaseChanged, &CaptionProject::mediaChanged})
    connect(&project, signal, refresh_, &CoalescedRefresh::schedule);
  refresh();
}

QString DeskHeader::displayedName(const CaptionProject& project) {
  if (project.draft().name) return *project.draft().name;
  return QFileInfo(project.url()).fileName();
}

// Slashes are replaced before the ends are trimmed. " ..a/b. " becomes " ..a-b. ", start stops at
// 3 and end at 6, which leaves "a-b". Text made up only of spaces and full stops gives an empty
// string.
QString DeskHeader::cleanedName(const QString& text) {
  QString name = text;
  name.replace(u'/', u'-');
  const auto trimmed = [](QChar c) { return c.isSpace() || c == u'.'; };
  qsizetype start = 0, end = name.size();
  while (start < end && trimmed(name[start])) ++start;
  while (end > start && trimmed(name[end - 1])) --end;
  return name.mid(start, end - start);
}

// Only a failed phase has the failure tone. A ready document shows its media's length, or nothing
// without media, and any other phase supplies its own text.
std::pair<QString, StatusLine::Tone> DeskHeader::status(const CaptionProject& project) {
  const CaptionPhase& phase = project.phase();
  if (phase.kind == CaptionPhase::Kind::failed) return {phase.message, StatusLine::Tone::failure};
  if (phase.kind == CaptionPhase::Kind::ready)
    return {project.media() ? Format::clock(project.media()->duration) : QString(), StatusLine::Tone::plain};
  return {phase.text(), StatusLine::Tone::plain};
}

QString DeskHeader::statusText() const { return status(project_).first; }

void DeskHeader::startRename() {
  // Editing starts from the draft's name, else from the file name without its last extension:
  // "talk.final.mp4" is offered as "talk.final", though the heading shows it in full.
  field_->setText(project_.draft().name.value_or(QFileInfo(project_.url()).completeBaseName()));
  editing_ = true;
  // Makes the field visible before it is given the focus and its text is selected.
  refresh();
  field_->setFocus(Qt::OtherFocusReason);
  field_->selectAll();
}

void DeskHeader::commit() {
  if (!editing_) return;
  // Cleared before refresh(), which hides the field. Hiding takes the focus away and the event
  // filter calls commit() again; that call must stop at the check above or the project would be
  // renamed twice.
  editing_ = false;
  const QString name = cleanedName(field_->text());
  refresh();
  project_.rename(name);
}

void DeskHeader::cancel() {
  if (!editing_) return;
  // Cleared first for the same reason as in commit(): the focus lost on hiding must not turn a
  // cancelled edit into a rename.
  editing_ = false;
  field_->clear();
  refresh();
}

bool DeskHeader::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      cancel();
      // The key is used up here, so neither the field nor a widget around it also acts on Escape.
      return true;
    }
    // Its own context menu and a switch to another window are not leaving the field.
    if (event->type() == QEvent::FocusOut) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) commit();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void DeskHeader::refresh() {
  name_ = displayedName(project_);
  static_cast<NameView*>(nameView_)->setName(name_);
  const bool renamable =
      project_.phase().kind == CaptionPhase::Kind::ready && project_.media().has_value();
  nameView_->setVisible(!editing_);
  rename_->setVisible(!editing_ && renamable);
  field_->setVisible(editing_);
  const auto [text, tone] = status(project_);
  status_->setText(text);
  status_->setTone(tone);
  // Comes after the visibility changes, because place() leaves room for the rename button only
  // when it is not hidden.
  place();
  update();
}

void DeskHeader::place() {
  const int top = 0;
  if (editing_) {
    // The field is as wide as its text plus 4, but at least 120 and at most the header: an advance
    // of 200.5 gives 205, and one of 50 gives 120.
    const double content = QFontMetricsF(headlineFont()).horizontalAdvance(field_->text()) + 4;
    const int slot = std::min(width(), int(std::ceil(std::max<double>(fieldMinimum, content))));
    field_->setGeometry(0, top, slot, firstLine);
  } else {
    // isHidden() tells whether the button itself was hidden, not whether it is on screen, so the
    // sum also holds before the header is shown. A visible button takes 28: its width of 24 and a
    // gap of 4.
    const int button = rename_->isHidden() ? 0 : 24 + 4;
    const int nameWidth = std::max(0, std::min(int(static_cast<NameView*>(nameView_)->idealWidth()), width() - button));
    nameView_->setGeometry(0, top, nameWidth, firstLine);
    rename_->setGeometry(nameWidth + 4, top + (firstLine - 24) / 2, 24, 24);
  }
  status_->setGeometry(0, firstLine + lineGap, width(), height() - firstLine - lineGap);
  // Built on first need, as the header may have no parent yet, and built again if the header has
  // moved to another parent.
  if (parentWidget() && (!backing_ || backing_->parentWidget() != parentWidget())) {
    delete backing_;
    backing_ = new RoundedFill(Theme::fill, 6, parentWidget());
    backing_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  if (backing_) {
    // The field's rectangle is moved into the parent's coordinates and widened. With the header at
    // (10, 10), a field of 120 by 20 gets a backing of 132 by 26 at (4, 7).
    backing_->setGeometry(field_->geometry().translated(pos()).adjusted(-6, -3, 6, 3));
    backing_->setVisible(editing_ && isVisible());
    backing_->stackUnder(this);
  }
}

void DeskHeader::resizeEvent(QResizeEvent*) { place(); }

// The backing does not move with the header, being its sibling, so each move places it again.
void DeskHeader::moveEvent(QMoveEvent*) { place(); }

void DeskHeader::showEvent(QShowEvent*) { place(); }

QSize DeskHeader::sizeHint() const { return {400, 40}; }

