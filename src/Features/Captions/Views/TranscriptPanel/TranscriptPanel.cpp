/*
 * Puts a header, a find bar and a filler word bar above a body that is either the cue list or the
 * transcription status. Project signals and search changes schedule refresh(), which rereads the
 * project, updates the bars and swaps the body when ready() changes. Search state is kept in the
 * panel and passed to the cue list on each refresh, so it outlasts a list that is deleted and made
 * again. Text changes go through project_.edit(), and undo and redo act on the project's current
 * stack.
 */
#include "Features/Captions/Views/TranscriptPanel/TranscriptPanel.h"

#include "Components/CoalescedRefresh.h"
#include "Components/Fade.h"
#include "Components/Icon.h"
#include "Components/Padding.h"
#include "Components/Popover.h"
#include "Components/RoundedFill.h"
#include "Components/TessikBadge.h"
#include "Components/TessikButton.h"
#include "Components/TessikCheckbox.h"
#include "Components/TessikIconButton.h"
#include "Components/TextView.h"
#include "Core/TimeMap.h"
#include "Core/WhisperLanguage.h"
#include "Features/Captions/Engine/CaptionEdits.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/Captions/Views/CaptionControls/InlineField.h"
#include "Features/Captions/Views/CueListView/CueListView.h"
#include "Features/Captions/Views/TranscriptPanel/TranscribeOptionsForm.h"
#include "Features/Captions/Views/TranscriptPanel/TranscribeStatus.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// Undo and redo fade to 0.35 while there is nothing to undo or redo.
class HistoryButton : public TessikIconButton {
public:
  using TessikIconButton::TessikIconButton;

protected:
  void paintContent(QPainter& painter, const QRectF& rect) override {
    if (!isEnabled()) painter.setOpacity(0.35);
    TessikIconButton::paintContent(painter, rect);
  }
};

}

TranscriptPanel::TranscriptPanel(CaptionProject& project, CaptionStore& store, PlayerClock* playback, QWidget* parent)
    : QWidget(parent),
      project_(project),
      store_(store),
      playback_(playback),
      column_(new QVBoxLayout(this)),
      refresh_(new CoalescedRefresh(this, [this] { refresh(); })) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  // The three bars are built first because refresh() at the end of the constructor uses their
  // widgets.
  column_->addWidget(makeHeader());
  column_->addWidget(makeFindBar());
  column_->addWidget(makeFillerBar());

  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
  // The shortcut works wherever the focus is in the window, so find() has to check that the panel
  // is visible.
  shortcut->setContext(Qt::WindowShortcut);
  connect(shortcut, &QShortcut::activated, this, &TranscriptPanel::find);

  for (auto signal : {&CaptionProject::phaseChanged, &CaptionProject::mediaChanged, &CaptionProject::revisionChanged,
                      &CaptionProject::draftChanged})
    connect(&project, signal, refresh_, &CoalescedRefresh::schedule);
  refresh();
}

// The popover is made without a parent, so it is deleted here rather than left to the panel's
// children; with none there, deleting null does nothing.
TranscriptPanel::~TranscriptPanel() { delete popover_; }

Popover* TranscriptPanel::retranscribePopover() const { return popover_; }

QString TranscriptPanel::replaced(const QString& text, const QString& query, const QString& replacement,
                                  bool caseSensitive) {
  // QString::replace() with an empty search text would insert the replacement between the
  // characters, so the text is returned as it is.
  if (query.isEmpty()) return text;
  QString result = text;
  // The replacement goes in as typed, whatever the case of the match: "Um, um" with "um" replaced
  // by "so" gives "so, so", or "Um, so" when case counts.
  return result.replace(query, replacement, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

QString TranscriptPanel::fillerText(int count) {
  return QString::number(count) + (count == 1 ? QStringLiteral(" filler word") : QStringLiteral(" filler words"));
}

QString TranscriptPanel::title(const CaptionProject& project) {
  const CaptionDraft& draft = project.draft();
  if (!draft.transcribed) return QStringLiteral("Transcript");
  // A translated transcript is in English whatever was spoken. Otherwise the draft's own language
  // is used, as the one in the options can be "auto".
  return WhisperLanguage::name(draft.options.translate ? QStringLiteral("en") : draft.language);
}

bool TranscriptPanel::ready() const {
  // Both are needed: the search, the header's tools and the cue list are held back until the phase
  // is ready and the media is there.
  return project_.phase().kind == CaptionPhase::Kind::ready && project_.media().has_value();
}

QWidget* TranscriptPanel::makeHeader() {
  auto* header = new QWidget;
  header->setFixedHeight(56);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 0, 8, 0);
  row->setSpacing(2);
  title_ = new TextView({}, TypeStyle::headline, Theme::ink);
  badge_ = new TessikBadge({});
  auto* titles = new QHBoxLayout;
  titles->setSpacing(6);
  titles->addWidget(title_, 0, Qt::AlignVCenter);
  titles->addWidget(badge_, 0, Qt::AlignVCenter);
  row->addLayout(titles);
  row->addSpacing(8);
  row->addStretch(1);
  undo_ = new HistoryButton(IconName::undo, 15, 28, QStringLiteral("Undo"));
  redo_ = new HistoryButton(IconName::redo, 15, 28, QStringLiteral("Redo"));
  findButton_ = new TessikIconButton(IconName::search, 15, 28, QStringLiteral("Find and replace"));
  retranscribe_ = new TessikIconButton(IconName::language, 15, 28, QStringLiteral("Transcribe again"));
  for (auto* b : {undo_, redo_, findButton_, retranscribe_}) row->addWidget(b, 0, Qt::AlignVCenter);
  connect(undo_, &QAbstractButton::clicked, this, [this] {
    // The stack is looked up at each click, because the project can have none or a different one
    // from before.
    if (QUndoStack* stack = project_.undoStack()) stack->undo();
  });
  connect(redo_, &QAbstractButton::clicked, this, [this] {
    if (QUndoStack* stack = project_.undoStack()) stack->redo();
  });
  connect(findButton_, &QAbstractButton::clicked, this, &TranscriptPanel::toggleSearch);
  connect(retranscribe_, &QAbstractButton::clicked, this, &TranscriptPanel::openRetranscribe);
  return header;
}

QWidget* TranscriptPanel::makeFindBar() {
  findBar_ = new QWidget;
  auto* column = new QVBoxLayout(findBar_);
  column->setContentsMargins(12, 0, 12, 10);
  column->setSpacing(6);

  findField_ = new InlineField(QStringLiteral("Find"), {}, [this](const QString& text) { setQuery(text); });
  count_ = new TextView({}, TypeStyle::footnote, Theme::textTertiary, {.tabular = true, .alignment = Qt::AlignRight});
  count_->setMinimumWidth(20);
  matchCase_ = new TessikCheckToggle(QStringLiteral("Aa"), false);
  matchCase_->setToolTip(QStringLiteral("Match case"));
  connect(matchCase_, &QAbstractButton::toggled, this, [this](bool on) { setCaseSensitive(on); });
  auto* findRow = new QHBoxLayout;
  findRow->setSpacing(6);
  findRow->addWidget(findField_, 1, Qt::AlignVCenter);
  findRow->addWidget(count_, 0, Qt::AlignVCenter);
  findRow->addWidget(matchCase_, 0, Qt::AlignVCenter);
  column->addLayout(findRow);

  replaceField_ = new InlineField(QStringLiteral("Replace with"), {},
                                  [this](const QString& text) { setReplacement(text); }, std::nullopt, 0,
                                  [this] { replaceAll(); });
  replaceAll_ = new TessikButton(QStringLiteral("Replace all"), TessikButton::Variant::secondary,
                                 TessikButton::Size::sm);
  connect(replaceAll_, &QAbstractButton::clicked, this, &TranscriptPanel::replaceAll);
  auto* replaceRow = new QHBoxLayout;
  replaceRow->setSpacing(6);
  replaceRow->addWidget(replaceField_, 1, Qt::AlignVCenter);
  replaceRow->addWidget(replaceAll_, 0, Qt::AlignVCenter);
  column->addLayout(replaceRow);

  // Escape inside the bar closes it.
  for (InlineField* field : {findField_, replaceField_}) field->setOnCancel([this] {
      // toggleSearch() would open a closed bar, so searching_ is checked first to let Escape only
      // close it.
      if (searching_ && ready()) toggleSearch();
    });
  findBar_->hide();
  return findBar_;
}

QWidget* TranscriptPanel::makeFillerBar() {
  auto* row = new RoundedFill(Theme::rowHover, 10);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(12, 4, 4, 4);
  line->setSpacing(10);
  line->addWidget(new Icon(IconName::eraser, 15, Theme::iconMuted), 0, Qt::AlignVCenter);
  fillerCount_ = new TextView({}, TypeStyle::callout, Theme::textSecondary, {.tabular = true});
  fillerCount_->setToolTip(QStringLiteral("Um, uh, er and similar sounds"));
  line->addWidget(fillerCount_, 0, Qt::AlignVCenter);
  line->addStretch(1);
  auto* remove = new TessikButton(QStringLiteral("Remove"), TessikButton::Variant::secondary, TessikButton::Size::sm);
  connect(remove, &QAbstractButton::clicked, this, &TranscriptPanel::removeFillers);
  line->addWidget(remove, 0, Qt::AlignVCenter);
  fillerBar_ = withPadding(row, {8, 0, 8, 6});
  fillerBar_->hide();
  return fillerBar_;
}

void TranscriptPanel::setQuery(const QString& query) {
  query_ = query;
  // The query can come from the field or from toggleSearch(), so it is put in the field too; the
  // count and the cue list follow at the scheduled refresh.
  findField_->setOwnerText(query);
  refresh_->schedule();
}

void TranscriptPanel::setReplacement(const QString& replacement) {
  // No refresh is needed, as nothing on show besides the field depends on the replacement.
  replacement_ = replacement;
  replaceField_->setOwnerText(replacement);
}

void TranscriptPanel::setCaseSensitive(bool on) {
  caseSensitive_ = on;
  // setChecked() with the value it already has emits no toggled signal, so a click does not come
  // back here in a loop.
  matchCase_->setChecked(on);
  refresh_->schedule();
}

int TranscriptPanel::matchCount() const {
  return CaptionEdits::matches(query_, project_.derived().cues, caseSensitive_);
}

void TranscriptPanel::toggleSearch() {
  if (!ready()) return;
  if (searching_) {
    searching_ = false;
    setQuery({});
    setReplacement({});
  } else {
    searching_ = true;
    // The counter gives each request a new number, so asking for focus again differs from the last
    // request.
    findField_->setFocusRequest(++findRequest_);
  }
  refresh();
}

void TranscriptPanel::find() {
  if (!ready() || !isVisible()) return;
  // Unlike toggleSearch(), this leaves an open bar open, so pressing the shortcut again returns to
  // the field with its query kept.
  searching_ = true;
  refresh();
  findField_->setFocusRequest(++findRequest_);
}

void TranscriptPanel::replaceAll() {
  if (query_.isEmpty()) return;
  // The cues are copied before the edit, so the loop walks a fixed list while the words in the
  // draft change. Each cue is searched by itself, so a match running over two cues is not
  // replaced.
  const QList<CaptionCue> cues = project_.derived().cues;
  project_.edit(QStringLiteral("Replace All"), std::nullopt, [&](CaptionDraft& draft) {
    for (const CaptionCue& cue : cues) {
      const QString before = cue.text();
      const QString after = replaced(before, query_, replacement_, caseSensitive_);
      // Cues without a change are skipped, so their words are not rewritten.
      if (after != before) CaptionEdits::setText(after, cue, draft.words);
    }
  });
}

void TranscriptPanel::removeFillers() {
  project_.edit(QStringLiteral("Remove Filler Words"), std::nullopt, [](CaptionDraft& draft) {
    const QList<TimeRange> ranges = CaptionEdits::removeFillers(draft.words);
    // The words and the removed ranges change in the same edit; new ranges join those removed
    // earlier, and merged() is run over the whole list.
    draft.removed = SilenceDetector::merged(draft.removed + ranges);
  });
}

void TranscriptPanel::openRetranscribe() {
  if (!popover_) {
    auto* form = new TranscribeOptionsForm(store_, project_.draft().options, QStringLiteral("Transcribe again"),
                                           [this](const TranscriptionOptions& options, WhisperModel model) {
                                             // options refers to the form's own member. The form
                                             // goes with the popover, whose deletion is left to
                                             // deleteLater, so the reference is still valid for
                                             // the transcribe call after the dismissal.
                                             popover_->dismiss();
                                             store_.transcribe(project_, options, model);
                                           });
    // With 16 of padding on each side, 268 for the form makes the content 300 wide.
    form->setFixedWidth(300 - 32);
    popover_ = new Popover(withPadding(form, {16, 16, 16, 16}));
    // A fresh form each time it opens, from the document's options then.
    connect(popover_, &Popover::closed, popover_, &QObject::deleteLater);
  }
  popover_->open(retranscribe_, Popover::Edge::bottom);
}

void TranscriptPanel::keyPressEvent(QKeyEvent* event) {
  // An Escape the fields leave alone reaches the panel; inside the bar it closes it.
  const QWidget* focus = QApplication::focusWidget();
  if (event->key() == Qt::Key_Escape && searching_ && focus && findBar_->isAncestorOf(focus)) {
    if (ready()) toggleSearch();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

QString TranscriptPanel::titleText() const { return title_->text(); }

// isHidden() reports only the badge's own setting, so the text is right even while the panel
// itself is not on screen.
QString TranscriptPanel::badgeText() const { return badge_->isHidden() ? QString() : badge_->text(); }

void TranscriptPanel::refresh() {
  refreshHeader();
  refreshBody();
}

void TranscriptPanel::refreshHeader() {
  const CaptionDraft& draft = project_.draft();
  title_->setText(title(project_));
  const bool badge = draft.transcribed && draft.model;
  if (badge) badge_->setText(displayName(*draft.model));
  badge_->setVisible(badge);
  const bool tools = ready();
  for (auto* b : {undo_, redo_, findButton_, retranscribe_}) b->setVisible(tools);
  QUndoStack* stack = project_.undoStack();
  // The connection moves only when the project has a different stack: connecting on each refresh
  // would pile up duplicates, and leaving the old one connected would keep scheduling refreshes
  // for it.
  if (stack != watched_) {
    if (watched_) disconnect(watched_, nullptr, refresh_, nullptr);
    watched_ = stack;
    if (stack) connect(stack, &QUndoStack::indexChanged, refresh_, &CoalescedRefresh::schedule);
  }
  // A step of "Replace All" gives the tooltip "Undo Replace All"; with an empty one the verb
  // stands alone.
  const auto help = [](const QString& verb, const QString& step) { return step.isEmpty() ? verb : verb + u' ' + step; };
  undo_->setToolTip(stack ? help(QStringLiteral("Undo"), stack->undoText()) : QStringLiteral("Undo"));
  redo_->setToolTip(stack ? help(QStringLiteral("Redo"), stack->redoText()) : QStringLiteral("Redo"));
  undo_->setEnabled(stack && stack->canUndo());
  redo_->setEnabled(stack && stack->canRedo());
}

void TranscriptPanel::refreshBody() {
  Fade::setShown(findBar_, searching_);
  if (searching_) {
    // An empty query shows a blank count rather than 0, and it turns the replace button off.
    const int matches = query_.isEmpty() ? 0 : matchCount();
    count_->setText(query_.isEmpty() ? QString() : QString::number(matches));
    replaceAll_->setEnabled(!query_.isEmpty() && matches > 0);
  }
  const bool isReady = ready();
  if (isReady) {
    // Deleting a widget also takes it out of the layout, so the column holds only one of the two
    // bodies; the pointer is cleared so that a later refresh can build it again.
    delete status_;
    status_ = nullptr;
    const int fillers = CaptionEdits::fillerCount(project_.draft().words);
    fillerCount_->setText(fillerText(fillers));
    Fade::setShown(fillerBar_, fillers > 0);
    if (!cueList_) {
      cueList_ = new CueListView(playback_);
      cueList_->setProject(&project_);
      column_->addWidget(cueList_, 1);
    }
    cueList_->setQuery(searching_ ? query_ : QString(), caseSensitive_);
  } else {
    fillerBar_->hide();
    delete cueList_;
    cueList_ = nullptr;
    if (!status_) {
      status_ = new TranscribeStatus(project_, store_);
      column_->addWidget(status_, 1);
    }
  }
}
