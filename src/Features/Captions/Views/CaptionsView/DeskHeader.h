#pragma once

#include "Components/StatusLine.h"

#include <QPointer>
#include <QWidget>

class CaptionProject;
class CoalescedRefresh;
class QLineEdit;
class TessikIconButton;

// The desk's two-line heading: the document's name, renamed in place, and one
// status line with what the document is doing or how long its media is.
class DeskHeader : public QWidget {
  Q_OBJECT

public:
  explicit DeskHeader(CaptionProject& project, QWidget* parent = nullptr);
  ~DeskHeader() override;

  // The draft's own name, else the file name with its extension.
  static QString displayedName(const CaptionProject& project);
  // "/" becomes "-"; white space, line breaks and full stops go from both ends.
  static QString cleanedName(const QString& text);
  static std::pair<QString, StatusLine::Tone> status(const CaptionProject& project);

  bool editing() const { return editing_; }
  QString shownName() const { return name_; }
  QString statusText() const;
  TessikIconButton* renameButton() const { return rename_; }
  QLineEdit* field() const { return field_; }
  void startRename();

  QSize sizeHint() const override;

protected:
  void resizeEvent(QResizeEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void showEvent(QShowEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void refresh();
  void commit();
  void cancel();
  void place();

  CaptionProject& project_;
  QString name_;
  QWidget* nameView_;
  TessikIconButton* rename_;
  QLineEdit* field_;
  StatusLine* status_;
  bool editing_ = false;
  // The field's backing reaches beyond the header on the left, so it lives in the header's parent.
  QPointer<QWidget> backing_;
  CoalescedRefresh* refresh_;
};
