#pragma once

#include "Core/AlloText.h"
#include "Core/Motion.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class TessikButton;
class TextView;

// The "Advanced" button of a section header: a brand dot while the section
// is edited and closed, the word, and a chevron that points down while open.
class AdvancedToggle : public QAbstractButton {
  Q_OBJECT

public:
  explicit AdvancedToggle(QWidget* parent = nullptr);

  void setState(bool expanded, bool edited, bool available);
  bool expanded() const { return expanded_; }
  bool edited() const { return edited_; }
  bool available() const { return available_; }
  bool hovering() const { return hovering_; }
  bool showsDot() const { return edited_ && !expanded_; }

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  bool expanded_ = false;
  bool edited_ = false;
  bool available_ = true;
  bool hovering_ = false;
  AlloText text_;
  AnimatedValue dot_{0.0};
  AnimatedValue turn_{0.0};
  AnimatedValue tint_{0.0};
};

// A titled block of the side panel with an optional advanced part behind an
// "Advanced" toggle. The section keeps no open state of its own: the toggle
// asks through onExpandedChange and the owner passes the new state back
// (bindSetting does that through a QSettings key).
class ControlSection : public QWidget {
  Q_OBJECT

public:
  using OnExpandedChange = std::function<void(bool)>;

  // Without an advanced part: pass no advanced widget.
  ControlSection(const QString& title, QWidget* content, QWidget* advanced = nullptr, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  QWidget* content() const { return content_; }
  QWidget* advanced() const { return advanced_; }

  // The open state, given by the owner; ignored without an advanced part.
  void setExpanded(bool expanded);
  bool expanded() const { return expanded_; }
  void setOnExpandedChange(OnExpandedChange onChange) { onExpandedChange_ = std::move(onChange); }
  // Keeps the open state under a settings key, read now and written on each toggle.
  void bindSetting(const QString& key);

  void setEdited(bool edited);
  bool edited() const { return edited_; }
  void setAvailable(bool available);
  bool available() const { return available_; }
  void setOnReset(std::function<void()> onReset) { onReset_ = std::move(onReset); }

  AdvancedToggle* toggle() const { return toggle_; }
  TessikButton* resetButton() const { return reset_; }
  // The tinted panel holding the advanced part and its Reset row.
  QWidget* advancedBlock() const { return block_; }
  bool advancedShown() const;
  bool resetShown() const;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  void refresh();

  QString title_;
  QWidget* content_;
  QWidget* advanced_;
  bool expanded_ = false;
  bool edited_ = false;
  bool available_ = true;
  OnExpandedChange onExpandedChange_;
  std::function<void()> onReset_;
  AdvancedToggle* toggle_ = nullptr;
  QWidget* block_ = nullptr;
  QWidget* resetRow_ = nullptr;
  TessikButton* reset_ = nullptr;
};
