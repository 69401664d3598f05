/*
 * A pill-shaped one-line field with a plain and a number mode. In plain mode each edit by the user
 * goes to onTextChange_; after bindNumber nothing is reported until Return, when submit parses the
 * text, limits it to the range and writes it back formatted. committed_ is the text Escape returns
 * to, taken on focus, on submit and when the owner changes the text of an unfocused field. Focus
 * requests go through a zero-length timer, so focus is taken on a later pass of the event loop.
 */
#include "Features/Captions/Views/CaptionControls/InlineField.h"

#include "Core/Allo.h"
#include "Core/Theme.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>

InlineField::InlineField(const QString& label, const QString& text, OnText onTextChange, std::optional<double> width,
                         int focusRequest, Action onSubmit, QWidget* parent)
    : QLineEdit(text, parent),
      label_(label),
      onTextChange_(std::move(onTextChange)),
      onSubmit_(std::move(onSubmit)),
      width_(width),
      committed_(text) {
  setFrame(false);
  setAccessibleName(label_);
  setPlaceholderText(label_);
  setFont(Allo::font(TypeStyle::callout));
  setTextMargins(12 - 2, 0, 12 - 2, 0);  // QLineEdit keeps 2 pt of its own on each side
  setFixedHeight(30);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  QPalette colors = palette();
  // Without a transparent base QLineEdit would paint over the pill that paintEvent draws beneath
  // the text.
  colors.setColor(QPalette::Base, Qt::transparent);
  colors.setColor(QPalette::Text, Theme::ink);
  colors.setColor(QPalette::PlaceholderText, Theme::textTertiary);
  colors.setColor(QPalette::Highlight, Theme::brand);
  colors.setColor(QPalette::HighlightedText, Theme::ink);
  setPalette(colors);
  if (width_) {
    setFixedWidth(static_cast<int>(std::ceil(*width_)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  } else {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  focusTask_.setSingleShot(true);
  connect(&focusTask_, &QTimer::timeout, this, [this] {
    // A request of zero or less still restarts the timer but takes no focus, so it calls off one
    // that was waiting.
    if (focusRequest_ > 0) setFocus(Qt::OtherFocusReason);
  });
  connect(&border_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
  // textEdited fires for the user's edits and not for setText, so text set by the owner is not
  // echoed back to it.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& edited) {
    if (onTextChange_) onTextChange_(edited);
  });
  setFocusRequest(focusRequest);
  if (focusRequest_ > 0) focusTask_.start(0);
}

QSize InlineField::sizeHint() const {
  return {width_ ? static_cast<int>(std::ceil(*width_)) : 160, 30};
}

void InlineField::setOwnerText(const QString& text) {
  if (text == this->text()) return;
  const int cursor = cursorPosition();
  setText(text);
  // setText moves the cursor to the end, so the old position is put back, cut to the new length: 5
  // becomes 3 in a text of three characters.
  setCursorPosition(std::min<int>(cursor, static_cast<int>(text.size())));
  // While the field has focus, Escape must still lead back to the text from before the edit.
  if (!hasFocus()) committed_ = text;
}

void InlineField::setFocusRequest(int request) {
  if (request == focusRequest_) return;
  focusRequest_ = request;
  // A newer request replaces one still waiting.
  focusTask_.start(0);
}

// Switches the field to number mode. The format function must be callable, since it is used
// unchecked here; onNumber may be empty.
void InlineField::bindNumber(double value, double lower, double upper, std::function<QString(double)> format,
                             std::function<void(double)> onNumber) {
  number_ = Number{value, lower, upper, std::move(format), std::move(onNumber)};
  // Half-typed numbers must not reach the owner, so the per-edit callback is dropped.
  onTextChange_ = {};
  setText(number_->format(value));
  committed_ = text();
}

void InlineField::setNumber(double value) {
  if (!number_) return;
  number_->value = value;
  // An unfinished edit is left alone: only the stored value changes, and submit falls back to it
  // if the typed text is no number.
  if (!hasFocus() || text() == committed_) {
    setText(number_->format(value));
    committed_ = text();
  }
}

// Accepts digits, one leading minus (ASCII or U+2212) and one separator, either a point or the
// given decimal text. With a decimal comma, "-1,5" gives -1.5; "1.2.3", "1e5", "+3" and a lone "-"
// give no value.
std::optional<double> InlineField::parseNumber(QStringView text, const QString& decimal) {
  const QStringView trimmed = text.trimmed();
  QString plain;
  bool separator = false;
  int digits = 0;
  for (qsizetype i = 0; i < trimmed.size(); ++i) {
    const QChar c = trimmed[i];
    if (c >= u'0' && c <= u'9') {
      plain += c;
      ++digits;
    } else if (i == 0 && (c == u'-' || c == QChar(0x2212))) {
      plain += u'-';
    } else if (!separator && (c == u'.' || (!decimal.isEmpty() && trimmed.mid(i).startsWith(decimal)))) {
      separator = true;
      plain += u'.';
      // The loop itself steps over one character, so only the rest of a longer separator is
      // skipped here.
      if (c != u'.') i += decimal.size() - 1;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  bool ok = false;
  const double value = plain.toDouble(&ok);
  // A run of several hundred digits passes the loop but overflows a double, and is refused here.
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value == 0 ? 0.0 : value;  // no "-0"
}

std::optional<double> InlineField::acceptNumber(QStringView text, double lower, double upper, const QString& decimal) {
  const std::optional<double> value = parseNumber(text, decimal);
  if (!value) return std::nullopt;
  // A number out of range moves to the nearest bound instead of being refused: 150 in 0 to 100
  // gives 100. Should lower exceed upper, the result is upper.
  return std::min(std::max(*value, lower), upper);
}

void InlineField::submit() {
  if (number_) {
    if (const std::optional<double> value = acceptNumber(text(), number_->lower, number_->upper, decimal_)) {
      // Stored before the callback, so an owner that answers with setNumber decides what is shown
      // below.
      number_->value = *value;
      if (number_->onNumber) number_->onNumber(*value);
    }
    // Also runs when the text was no number, which puts the last value back without calling
    // onNumber; the submit callbacks follow either way.
    setText(number_->format(number_->value));
  }
  committed_ = text();
  if (onSubmit_) onSubmit_();
  emit submitted();
}

void InlineField::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    submit();
    event->accept();
    return;
  }
  // Escape is taken only when there is something to undo; otherwise QLineEdit handles the key.
  if (event->key() == Qt::Key_Escape && text() != committed_) {
    setText(committed_);
    // setText does not fire textEdited, so the owner is told of the restored text by hand.
    if (onTextChange_) onTextChange_(committed_);
    if (onCancel_) onCancel_();
    emit cancelled();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void InlineField::focusInEvent(QFocusEvent* event) {
  committed_ = text();
  border_.setTarget(1.0, Motion::hover());
  QLineEdit::focusInEvent(event);
}

void InlineField::focusOutEvent(QFocusEvent* event) {
  // Leaving the field submits nothing: only Return does.
  border_.setTarget(0.0, Motion::hover());
  QLineEdit::focusOutEvent(event);
}

void InlineField::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before QLineEdit paints, because a widget can have only
    // one active painter at a time.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillPath(Theme::pill(bounds), Theme::fill);
    if (const double t = border_.toDouble(); t > 0)
      painter.strokePath(Theme::pill(bounds.adjusted(0.5, 0.5, -0.5, -0.5)),
                         QPen(QColor::fromRgbF(1, 1, 1, static_cast<float>(0.14 * t)), 1));
  }
  QLineEdit::paintEvent(event);
}
