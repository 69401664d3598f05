#pragma once

#include "Components/TessikDialog.h"
#include "Core/Motion.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppSettings;
class PetSceneView;
class QSettings;
class SettingsRow;
class TessikButton;
class TextView;

enum class OnboardingStep { welcome = 0, captions = 1, nest = 2 };
std::optional<OnboardingStep> onboardingStepFrom(int raw);
QString title(OnboardingStep step);

// A row of dots, one per step, the current one in the tint.
class StepDots : public QWidget {
  Q_OBJECT

public:
  StepDots(int count, int current, QColor tint, QWidget* parent = nullptr);
  void setCurrent(int current);
  // "Step 2 of 3".
  static QString label(int current, int count);
  // How much of the tint dot `index` shows now: the tint moves along the row with Motion.swap.
  double tintAt(int index) const;
  AnimatedValue& position() { return position_; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  int count_;
  int current_;
  QColor tint_;
  AnimatedValue position_;
};

// The three-step introduction card: what the application is, how captioning
// works, where finished files go (with "Change…"). Back and Continue move
// between steps; Continue on the last step, and Escape, close it.
class OnboardingView : public QWidget {
  Q_OBJECT

public:
  OnboardingView(AppSettings& settings, std::function<void()> onDone, QWidget* parent = nullptr);

  OnboardingStep step() const { return step_; }
  void back();
  void forward();

  TessikButton* backButton() const { return back_; }
  PetSceneView* mascot() const { return mascot_; }
  // The title and detail of the step.
  QWidget* stepText() const { return block_; }
  TessikButton* continueButton() const { return continue_; }
  StepDots* dots() const { return dots_; }
  SettingsRow* saveToRow() const { return saveTo_; }

  // The settings key written once the card has been closed.
  static inline const QString shownKey = QStringLiteral("onboardingShown");
  static bool shouldShow(const QSettings& defaults);
  // The card in the kit's dialog over the host, once; closing it writes shownKey.
  static TessikDialog* present(QWidget* host, AppSettings& settings, QSettings& defaults, std::function<void()> onClose);

protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void show(OnboardingStep step);

  AppSettings& settings_;
  std::function<void()> onDone_;
  OnboardingStep step_ = OnboardingStep::welcome;
  QWidget* mascotSlot_;
  PetSceneView* mascot_ = nullptr;
  QWidget* block_;
  TextView* title_;
  QWidget* detailSlot_;
  QWidget* detail_ = nullptr;
  SettingsRow* saveTo_ = nullptr;
  StepDots* dots_;
  TessikButton* back_;
  TessikButton* continue_;
};
