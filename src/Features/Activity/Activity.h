#pragma once

#include "Components/IconName.h"
#include "Core/Tab.h"
#include "Features/Activity/ActivityRound.h"
#include "Features/Activity/ActivityStep.h"
#include "Features/Captions/Store/CaptionExportJob.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class CaptionProject;
class CaptionStore;

// One row of the activity list.
struct ActivityItem {
  QUuid id;  // document id or job id: what Cancel acts on
  Tab tool = Tab::captions;
  QString title;
  std::optional<QImage> image;
  IconName icon = IconName::captions;  // shown when there is no image
  bool isRunning = false;              // under way, not waiting
  std::optional<double> progress;
  QString status;
  std::optional<QString> detail;  // the progress as a percentage

  bool operator==(const ActivityItem&) const = default;

  static ActivityItem of(const CaptionProject& project);
  static ActivityItem of(const CaptionExportJob& job);
};

// The names of the outputs just saved; a new id for every notice.
struct ExportNotice {
  QUuid id;
  QStringList names;

  bool operator==(const ExportNotice&) const = default;
};

// The progress behind the header's activity button: the openings,
// transcriptions and exports of the caption store folded into one round with
// one fraction, the results the user has not looked at yet, and the rows and
// summary of the activity list. Everything but the round is derived from the
// store on every read. GUI thread only.
class Activity : public QObject {
  Q_OBJECT

public:
  struct Phase {
    enum class Kind { running, idle, finished };
    Kind kind = Kind::idle;
    double progress = 0;  // running only

    static Phase running(double progress) { return {Kind::running, progress}; }
    static Phase idle() { return {}; }
    static Phase finished() { return {Kind::finished, 0}; }
    bool operator==(const Phase&) const = default;
  };

  // Calls fn once after ms milliseconds unless the returned cancel runs first.
  using Timer = std::function<std::function<void()>(int ms, std::function<void()> fn)>;

  static constexpr int farewellMs = 1600;

  // An empty timer uses the event loop's.
  explicit Activity(CaptionStore& captions, Timer timer = {}, QObject* parent = nullptr);
  ~Activity() override;

  const Phase& phase() const { return phase_; }
  const std::optional<ExportNotice>& notice() const { return notice_; }
  void setNotice(const std::optional<ExportNotice>& notice);
  const QList<QUuid>& resultIDs() const { return resultIDs_; }

  // Documents first, in their order, then export jobs.
  QList<ActivityStep> steps() const;
  // Folds the steps into the round; called whenever the steps change.
  void update(const QList<ActivityStep>& steps);
  // The user has seen the results.
  void acknowledge();

  // Finished and failed jobs not acknowledged yet, in the order of the store's jobs.
  QList<CaptionExportJob> results() const;
  // Running rows first, waiting rows after.
  QList<ActivityItem> items() const;
  QString summary() const;
  bool hasFailures() const;

signals:
  void phaseChanged();
  void noticeChanged();
  void resultIDsChanged();

private:
  void setPhase(const Phase& phase);
  void setResultIDs(const QList<QUuid>& ids);
  void cancelFarewell();

  CaptionStore& captions_;
  Timer timer_;
  Phase phase_;
  std::optional<ExportNotice> notice_;
  QList<QUuid> resultIDs_;
  ActivityRound round_;
  QSet<QUuid> members_;
  std::function<void()> farewell_;
};
