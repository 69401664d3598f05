#pragma once

#include "Components/TessikDialog.h"

#include "Core/Motion.h"

#include <QAbstractButton>
#include <QUrl>

#include <functional>

class TextView;

// The narrowest width, down to half of width, at which a text keeps the line
// count it has at width (within 1 point, rounded up); width itself when it is
// not a positive number. heightAt measures the text at a width.
double balancedWidth(double width, const std::function<double(double)>& heightAt);

// A link in the about card: underlined at 30 %, fully while hovered.
class AboutLink : public QAbstractButton {
  Q_OBJECT

public:
  AboutLink(const QString& title, QUrl url, QWidget* parent = nullptr);

  const QUrl& url() const { return url_; }
  QSize sizeHint() const override;
  // The underline's opacity: 0.3 at rest, 1 while hovered, eased between.
  double underline() const { return underline_.toDouble(); }

protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  QUrl url_;
  AnimatedValue underline_{0.3};
};

// The about card: the mascot, "About Tessik", the privacy sentence in balanced
// lines, the support, privacy and terms links (those the build has), Close.
// Escape, a click on the backdrop, Return and Close all close it.
class AboutDialog : public TessikDialog {
  Q_OBJECT

public:
  AboutDialog(QWidget* host, std::function<void()> onClose);

  static inline const QString sentence = QStringLiteral(
      "Tessik captions videos on your computer. The speech model runs here too, so your videos and transcripts are "
      "never uploaded.");
  TextView* sentenceView() const { return sentence_; }
  QList<AboutLink*> links() const { return links_; }

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  std::function<void()> onClose_;
  TextView* sentence_;
  QList<AboutLink*> links_;
};
