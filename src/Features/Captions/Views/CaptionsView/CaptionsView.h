#pragma once

#include <QWidget>

#include <memory>

class AudioOutput;
class CaptionDesk;
class CaptionStore;
class QStackedLayout;
class Stage;

// The captions page: the start screen while no document is open, else the
// editing desk.
class CaptionsView : public QWidget {
  Q_OBJECT

public:
  explicit CaptionsView(CaptionStore& store, std::shared_ptr<AudioOutput> output = {}, QWidget* parent = nullptr);

  // The open panel for video and audio files; the chosen files go to the store.
  static void choose(CaptionStore& store, QWidget* parent = nullptr);

  bool showsDesk() const;
  Stage* startScreen() const { return start_; }
  // The desk while documents are open, else null.
  CaptionDesk* desk() const { return desk_; }
  // The "Speech model" panel of the start screen while no model is installed.
  QWidget* modelPanel() const;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void refresh();
  void refreshIntro();

  CaptionStore& store_;
  std::shared_ptr<AudioOutput> output_;
  QStackedLayout* faces_;
  Stage* start_;
  CaptionDesk* desk_ = nullptr;
};
