#pragma once

#include "Core/Background.h"
#include "Core/TimeMap.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Media/CompositionVideoReader.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AudioOutput;
struct PlaybackItem;
struct PlaybackNotice;

// The preview player of the caption editor: plays the attached document's cut
// composition with sound, and reports its position in output seconds with the
// cue and word showing there. The sound device is the clock; pictures are read
// a few frames ahead on a thread of their own and shown against it. Playing
// from a position (play, or a seek while playing) starts the clock once the
// first pictures there are read. GUI thread only; each property's signal fires
// only when its value changes.
class CaptionPlayback : public QObject {
  Q_OBJECT
  Q_PROPERTY(double time READ time NOTIFY timeChanged)
  Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(float rate READ rate WRITE setRate NOTIFY rateChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
  // The rates the transport offers.
  static const QList<float>& rates();
  // Seconds between two time reports.
  static constexpr double reportInterval = 1.0 / 30;

  // Without an output, the sound device of this computer (or the null output
  // when there is none).
  explicit CaptionPlayback(std::shared_ptr<AudioOutput> output = {}, QObject* parent = nullptr);
  ~CaptionPlayback() override;

  double time() const { return time_; }
  double duration() const { return duration_; }
  bool isPlaying() const { return playing_; }
  const std::optional<QUuid>& activeCueID() const { return activeCue_; }
  const std::optional<QUuid>& activeWordID() const { return activeWord_; }
  bool loading() const { return loading_; }
  float rate() const { return rate_; }
  // Every assignment also applies the rate to the sound under way.
  void setRate(float rate);
  // Calls of seek(); read once per display frame by views that notice seeks made elsewhere.
  int seeks() const { return seeks_; }
  CaptionProject* project() const { return project_; }
  // Whether a built composition is in place (the platform player's "current item").
  bool hasItem() const { return bool(item_); }
  // The last failure to build or to read, in the user's words; empty when none.
  const QString& error() const { return error_; }

  void attach(CaptionProject* project);
  void refreshActive();
  void detach();
  void toggle();
  void play();
  void pause();
  void seek(double t);
  void stepFrames(int n);

  // The exact position at a steady-clock time stamp (seconds of std::chrono::steady_clock).
  double currentTime(double hostTime) const;
  // The position now.
  double currentTime() const;
  // The time at which captions are drawn while the player stands at t.
  double preview(double t) const;

  // The picture to show at output time t (usually currentTime(hostTime)); null
  // before the first frame is read. Frames passed over unseen while playing
  // count as dropped.
  QImage frameAt(double t);
  // The largest picture the view will show (device pixels of the whole
  // uncropped video); frames are read at this size, never above the media's.
  void setRenderSize(QSize pixels);
  QSize renderSize() const;
  // Output time of the picture frameAt() last gave; none before the first.
  std::optional<double> frameTime() const;
  // Frames read but never shown while playing, since the last attach.
  std::int64_t droppedFrames() const { return dropped_; }
  // Frames shown while playing, since the last attach.
  std::int64_t shownFrames() const { return shown_; }

  // Seconds on a steady clock; tests inject their own.
  std::function<double()> clock;

signals:
  void timeChanged();
  void durationChanged();
  void isPlayingChanged();
  void activeCueIDChanged();
  void activeWordIDChanged();
  void loadingChanged();
  void rateChanged();
  void errorChanged();
  // A new picture can be shown (it arrived after a seek while paused, or a frame was read).
  void frameReady();
  // A build or a read failed; message is the user's sentence.
  void failed(const QString& message);

private:
  struct Loaded {
    QUuid project;
    TimeMap map;
    QString playable;
  };

  void tick(double t);
  void report();
  void setPlaying(bool playing);
  void setLoading(bool loading);
  void setDuration(double duration);
  void setError(const QString& message);
  void install(std::shared_ptr<PlaybackItem> item, double target, bool resume);
  void fail(const QString& message);
  void seekPicture(double t);
  void startSound(double t);
  bool pictureReady() const;
  void waitForPicture();
  void startClock();
  double clockNow() const;
  double steadyNow() const;
  void checkReaders();
  void rebuildPicture();
  QSize pictureSize() const;

  std::shared_ptr<AudioOutput> output_;
  std::shared_ptr<PlaybackItem> item_;
  std::shared_ptr<PlaybackNotice> notice_;
  QPointer<CaptionProject> project_;
  std::optional<Loaded> loaded_;
  Background::Task building_;

  double time_ = 0;
  double duration_ = 0;
  bool playing_ = false;
  std::optional<QUuid> activeCue_, activeWord_;
  bool loading_ = false;
  float rate_ = 1;
  int seeks_ = 0;
  bool untouched_ = false;
  QString error_;

  // The clock: paused at position_, or playing from anchorTime_ once the
  // device has played past anchorFrames_.
  double position_ = 0;
  double anchorTime_ = 0;
  std::int64_t anchorFrames_ = 0;
  double anchorRate_ = 1;
  // Playing, but the clock stands at position_ until the pictures there are read (since waitSince_).
  bool waitsForPicture_ = false;
  double waitSince_ = 0;

  CompositionFrame frame_;
  std::int64_t dropped_ = 0, shown_ = 0;
  QSize renderSize_;
  QTimer reporter_;
  QTimer resize_;
};
