#pragma once

#include "Components/TessikDialog.h"

#include <functional>
#include <optional>

class QSpacerItem;
class QVBoxLayout;
class StatusLine;
class TessikButton;
class TessikSpinner;
class TextView;

// The ready-made confirmation: a question, its explanation, an optional
// failure line and the buttons "Cancel" and a destructive action. While busy
// both buttons are disabled, the action shows a spinner in place of its label
// and every way of cancelling is ignored.
class ConfirmDialog : public TessikDialog {
  Q_OBJECT

public:
  ConfirmDialog(QWidget* host, const QString& title, const QString& text, const QString& action, bool busy,
                std::optional<QString> error, std::function<void()> onConfirm, std::function<void()> onCancel);

  bool busy() const { return busy_; }
  void setBusy(bool busy);
  void setError(std::optional<QString> error);

  TessikButton* cancelButton() const { return cancel_; }
  TessikButton* actionButton() const { return action_; }
  StatusLine* errorLine() const { return error_; }
  TessikSpinner* spinner() const { return spinner_; }

private:
  ConfirmDialog(QWidget* host, QWidget* content, std::function<void()> onConfirm, std::function<void()> onCancel);
  void build(const QString& title, const QString& text, const QString& action);
  void guardedCancel();
  void placeSpinner();
  bool eventFilter(QObject* watched, QEvent* event) override;

  QWidget* content_;
  std::function<void()> onConfirm_;
  std::function<void()> onCancel_;
  bool busy_ = false;
  QVBoxLayout* words_ = nullptr;
  QSpacerItem* errorSpace_ = nullptr;
  TextView* title_ = nullptr;
  TextView* text_ = nullptr;
  StatusLine* error_ = nullptr;
  TessikButton* cancel_ = nullptr;
  TessikButton* action_ = nullptr;
  TessikSpinner* spinner_ = nullptr;
};
