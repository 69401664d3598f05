#pragma once

#include "Components/FilledPressButton.h"
#include "Core/AlloText.h"

#include <QVariant>

#include <functional>
#include <vector>

class QMenu;

// One choice of a select; its value identifies it.
struct SelectOption {
  QVariant value;
  QString label;

  bool operator==(const SelectOption&) const = default;
};

// A pill pull-down: it shows the current choice and opens a menu of every
// option with a check mark beside the current one. It never changes its value
// itself: a pick calls onChange and the owner sets the new value.
class TessikSelect : public FilledPressButton {
  Q_OBJECT

public:
  using OnChange = std::function<void(const QVariant&)>;

  TessikSelect(const QString& label, QVariant value, std::vector<SelectOption> options, bool showsLabel,
               OnChange onChange, QWidget* parent = nullptr);
  ~TessikSelect() override;

  const QString& label() const { return label_; }
  const QVariant& value() const { return value_; }
  void setValue(const QVariant& value);
  void setOptions(std::vector<SelectOption> options);
  const std::vector<SelectOption>& options() const { return options_; }
  // The label of the first option whose value equals the current one; empty when none does.
  QString currentLabel() const;

  // The open menu, or null.
  QMenu* menu() const { return menu_; }
  void openMenu();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintLabel(QPainter& painter, const QRectF& rect) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void relayout();

  QString label_;
  QVariant value_;
  std::vector<SelectOption> options_;
  bool showsLabel_;
  OnChange onChange_;
  AlloText labelText_;
  AlloText currentText_;
  QMenu* menu_ = nullptr;
};
