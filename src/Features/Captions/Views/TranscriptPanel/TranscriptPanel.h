#pragma once

#include <QPointer>
#include <QWidget>

class CaptionProject;
class CaptionStore;
class CoalescedRefresh;
class CueListView;
class InlineField;
class PlayerClock;
class Popover;
class QUndoStack;
class QVBoxLayout;
class TessikButton;
class TessikCheckToggle;
class TessikIconButton;
class TextView;
class TranscribeStatus;

// The "Transcript" face of the side panel: a header with the language, the
// model and the document tools; the find and replace bar; then the filler
// bar and the cue list, or the transcription card while there is no
// finished transcript. Every change is one named edit or a store call.
class TranscriptPanel : public QWidget {
  Q_OBJECT

public:
  TranscriptPanel(CaptionProject& project, CaptionStore& store, PlayerClock* playback, QWidget* parent = nullptr);
  ~TranscriptPanel() override;

  // Every occurrence of query, literally, case-insensitively unless asked.
  static QString replaced(const QString& text, const QString& query, const QString& replacement, bool caseSensitive);
  // "1 filler word", "3 filler words".
  static QString fillerText(int count);
  // "Transcript" until transcribed, then the language's name ("English" when translated).
  static QString title(const CaptionProject& project);

  bool ready() const;
  bool searching() const { return searching_; }
  const QString& query() const { return query_; }
  void setQuery(const QString& query);
  void setReplacement(const QString& replacement);
  void setCaseSensitive(bool on);
  int matchCount() const;
  void toggleSearch();
  // Command-F: opens find, or puts the focus back into its field.
  void find();
  void replaceAll();
  void removeFillers();
  void openRetranscribe();

  QString titleText() const;
  QString badgeText() const;
  TessikIconButton* undoButton() const { return undo_; }
  TessikIconButton* redoButton() const { return redo_; }
  TessikIconButton* findButton() const { return findButton_; }
  TessikIconButton* retranscribeButton() const { return retranscribe_; }
  QWidget* findBar() const { return findBar_; }
  InlineField* findField() const { return findField_; }
  InlineField* replaceField() const { return replaceField_; }
  TessikButton* replaceAllButton() const { return replaceAll_; }
  QWidget* fillerBar() const { return fillerBar_; }
  CueListView* cueList() const { return cueList_; }
  TranscribeStatus* status() const { return status_; }
  Popover* retranscribePopover() const;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  QWidget* makeHeader();
  QWidget* makeFindBar();
  QWidget* makeFillerBar();
  void refresh();
  void refreshHeader();
  void refreshBody();

  CaptionProject& project_;
  CaptionStore& store_;
  PlayerClock* playback_;
  bool searching_ = false;
  int findRequest_ = 0;
  QString query_;
  QString replacement_;
  bool caseSensitive_ = false;

  QVBoxLayout* column_;
  TextView* title_;
  class TessikBadge* badge_;
  TessikIconButton* undo_;
  TessikIconButton* redo_;
  TessikIconButton* findButton_;
  TessikIconButton* retranscribe_;
  QWidget* findBar_;
  InlineField* findField_;
  InlineField* replaceField_;
  TextView* count_;
  TessikCheckToggle* matchCase_;
  TessikButton* replaceAll_;
  QWidget* fillerBar_;
  TextView* fillerCount_;
  CueListView* cueList_ = nullptr;
  TranscribeStatus* status_ = nullptr;
  QPointer<Popover> popover_;
  QPointer<QUndoStack> watched_;
  CoalescedRefresh* refresh_;
};
