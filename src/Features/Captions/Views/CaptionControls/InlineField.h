#pragma once

#include "Core/Motion.h"

#include <QLineEdit>
#include <QLocale>
#include <QTimer>

#include <functional>
#include <optional>

// The capsule text field of the side panel. It edits the owner's text: each
// keystroke goes to onTextChange and the owner passes the text back with
// setText. Return submits, and nothing else does: leaving the field keeps the
// text unsubmitted. Escape puts back the text the edit started from. While the text is empty the
// label shows in its place.
class InlineField : public QLineEdit {
  Q_OBJECT

public:
  using OnText = std::function<void(const QString&)>;
  using Action = std::function<void()>;

  InlineField(const QString& label, const QString& text, OnText onTextChange, std::optional<double> width = {},
              int focusRequest = 0, Action onSubmit = {}, QWidget* parent = nullptr);

  const QString& label() const { return label_; }
  // The owner's text; does not count as an edit.
  void setOwnerText(const QString& text);
  void setOnSubmit(Action onSubmit) { onSubmit_ = std::move(onSubmit); }
  void setOnCancel(Action onCancel) { onCancel_ = std::move(onCancel); }
  // An owner asks for focus by raising the counter; 0 never asks.
  void setFocusRequest(int request);
  int focusRequest() const { return focusRequest_; }

  // A number field: the text is the number in `format`; a submitted text that
  // parses (strictly) is clamped to lower...upper and reported, anything else
  // puts the last number's text back.
  void bindNumber(double value, double lower, double upper, std::function<QString(double)> format,
                  std::function<void(double)> onNumber);
  void setNumber(double value);
  // The separator accepted beside a full stop; the user's locale's unless set.
  void setDecimalSeparator(const QString& decimal) { decimal_ = decimal; }

  // Digits with at most one decimal separator (`decimal` or a full stop) and
  // an optional leading minus, white space around allowed; no exponent, no
  // grouping, nothing else. None when the text is not such a finite number.
  static std::optional<double> parseNumber(QStringView text, const QString& decimal = QLocale().decimalPoint());
  static std::optional<double> acceptNumber(QStringView text, double lower, double upper,
                                            const QString& decimal = QLocale().decimalPoint());

  QSize sizeHint() const override;

signals:
  void submitted();
  void cancelled();

protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void submit();

  QString label_;
  OnText onTextChange_;
  Action onSubmit_;
  Action onCancel_;
  std::optional<double> width_;
  int focusRequest_ = 0;
  QTimer focusTask_;
  QString committed_;
  AnimatedValue border_{0.0};
  struct Number {
    double value;
    double lower;
    double upper;
    std::function<QString(double)> format;
    std::function<void(double)> onNumber;
  };
  std::optional<Number> number_;
  QString decimal_ = QLocale().decimalPoint();
};
