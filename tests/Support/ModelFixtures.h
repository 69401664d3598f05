#pragma once

#include "Core/WhisperModels.h"

#include <QSettings>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

class Sandbox;

// A speech-model store in a sandbox whose downloads follow a script per model:
// finished at once, held at a fraction, held while the digest is checked, or
// damaged. Files are small; each model expects its own file's size and digest.
class ScriptedModels {
public:
  enum class Plan { complete, holdDownload, holdVerify, damaged };

  explicit ScriptedModels(const Sandbox& sandbox);
  ~ScriptedModels();

  WhisperModels& store() { return *store_; }
  QSettings& settings() { return settings_; }

  void plan(WhisperModel model, Plan plan, double fraction = 0.5);
  // Writes the model's file and lets the store find it.
  void install(WhisperModel model);
  // Downloads under a plan and waits until the store shows the state it leads to.
  bool bringTo(WhisperModel model, Plan plan, double fraction = 0.5);
  // Lets every held download and digest go on.
  void releaseAll();

  static QByteArray body(WhisperModel model);

private:
  struct Script {
    Plan plan = Plan::complete;
    double fraction = 0.5;
  };
  Script scriptFor(const QString& file);

  QString directory_;
  QSettings settings_;
  std::mutex lock_;
  std::map<QString, Script> scripts_;
  std::shared_ptr<std::atomic<bool>> released_ = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<WhisperModels> store_;
};
