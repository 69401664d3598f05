#pragma once

#include "Features/Captions/Engine/CaptionPhase.h"

#include <QScrollArea>

#include <optional>

class CaptionProject;
class CaptionStore;
class CoalescedRefresh;
class QVBoxLayout;
class TessikProgress;
class TextView;

// The card shown in place of the transcript while a document has none
// finished: progress with Cancel, the model it waits for, a failure or a
// cancellation, and the options to transcribe with.
class TranscribeStatus : public QScrollArea {
  Q_OBJECT

public:
  TranscribeStatus(CaptionProject& project, CaptionStore& store, QWidget* parent = nullptr);

  // The progress bar's value for a phase; none for an indeterminate bar.
  static std::optional<double> barValue(const CaptionPhase& phase);

  QWidget* content() const { return content_; }

private:
  // What the card is built for: rebuilt only when this changes, so a form
  // keeps its choices while progress moves.
  struct Shape {
    CaptionPhase::Kind kind;
    std::optional<int> waiting;
    bool offersForm;
    QString message;
    bool operator==(const Shape&) const = default;
  };
  Shape shape() const;
  void refresh();
  void rebuild();
  void addProgress();
  void addForm(const QString& action);

  CaptionProject& project_;
  CaptionStore& store_;
  QWidget* content_;
  QVBoxLayout* column_;
  std::optional<Shape> built_;
  TextView* phaseText_ = nullptr;
  TessikProgress* bar_ = nullptr;
  CoalescedRefresh* refresh_;
};
