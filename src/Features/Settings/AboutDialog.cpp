#include "Features/Settings/AboutDialog.h"

#include "Components/FocusRing.h"
#include "Components/InstantHover.h"
#include "Components/KitKeys.h"
#include "Components/PetSceneView.h"
#include "Components/TessikButton.h"
#include "Components/TextView.h"
#include "Core/AlloText.h"
#include "Core/Theme.h"
#include "Core/Website.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

double balancedWidth(double width, const std::function<double(double)>& heightAt) {
  if (!(width > 0) || std::isinf(width)) return width;
  const double ref = heightAt(width);
  double lo = width / 2, hi = width;
  while (hi - lo > 1) {
    const double mid = (lo + hi) / 2;
    if (heightAt(mid) > ref) lo = mid;
    else hi = mid;
  }
  return std::ceil(hi);
}

namespace {

// The sentence laid out at its balanced width, centred.
class Balanced : public QWidget {
public:
  explicit Balanced(TextView* text) : text_(text) { text_->setParent(this); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return text_->heightForWidth(width(w)); }
  QSize sizeHint() const override { return text_->sizeHint(); }

protected:
  void resizeEvent(QResizeEvent*) override {
    const int w = width(QWidget::width());
    text_->setGeometry((QWidget::width() - w) / 2, 0, w, text_->heightForWidth(w));
  }

private:
  int width(int available) const {
    return static_cast<int>(balancedWidth(available, [this](double w) { return text_->heightForWidth(int(w)); }));
  }
  TextView* text_;
};

}

AboutLink::AboutLink(const QString& title, QUrl url, QWidget* parent) : QAbstractButton(parent), url_(std::move(url)) {
  setText(title);
  setAccessibleName(title);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  KitKeys::adopt(this);
  connect(this, &QAbstractButton::clicked, this, [this] { QDesktopServices::openUrl(url_); });
  connect(&underline_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

void AboutLink::enterEvent(QEnterEvent* event) {
  underline_.setTarget(1.0, Motion::hover(), InstantHover::of(this));
  QAbstractButton::enterEvent(event);
}

void AboutLink::leaveEvent(QEvent* event) {
  underline_.setTarget(0.3, Motion::hover(), InstantHover::of(this));
  QAbstractButton::leaveEvent(event);
}

QSize AboutLink::sizeHint() const {
  const AlloText label(text(), TypeStyle::callout, {});
  return {static_cast<int>(std::ceil(label.idealSize().width())), 28};
}

void AboutLink::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  AlloText label(text(), TypeStyle::callout, {});
  const QSizeF ink = label.layout();
  const QPointF origin((width() - ink.width()) / 2, (height() - ink.height()) / 2);
  label.draw(painter, origin, Theme::ink);
  QColor line = Theme::ink;
  line.setAlphaF(float(underline()));
  painter.fillRect(QRectF(origin.x(), origin.y() + ink.height() + 1, ink.width(), 1), line);
  if (FocusRing::shown(this)) FocusRing::draw(painter, Theme::continuous(QRectF(rect()), 6));
}

AboutDialog::AboutDialog(QWidget* host, std::function<void()> onClose)
    : TessikDialog(host, 440, onClose, new QWidget), onClose_(onClose) {
  QWidget* content = card()->layout()->itemAt(0)->widget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(28, 0, 28, 28);
  column->setSpacing(0);
  column->addWidget(new PetSceneView(PetScene::Name::together, 1, PetSceneView::Energy::still), 0, Qt::AlignHCenter);
  column->addSpacing(16);
  auto* title = new TextView(QStringLiteral("About Tessik"), TypeStyle::pageTitle, Theme::ink,
                             {.alignment = Qt::AlignHCenter});
  title->setWraps(true);
  title->setAccessibleName(QStringLiteral("About Tessik"));
  title->setAccessibleDescription(QStringLiteral("heading"));
  column->addWidget(title);
  column->addSpacing(10);
  sentence_ = new TextView(sentence, TypeStyle::body, Theme::textSecondary,
                           {.alignment = Qt::AlignHCenter, .lineSpacing = 3});
  sentence_->setWraps(true);
  column->addWidget(new Balanced(sentence_));
  const std::pair<QString, std::optional<QUrl>> pages[] = {{QStringLiteral("Support"), Website::support()},
                                                           {QStringLiteral("Privacy policy"), Website::privacy()},
                                                           {QStringLiteral("Terms"), Website::terms()}};
  auto* row = new QHBoxLayout;
  row->setSpacing(20);
  row->addStretch(1);
  for (const auto& [name, url] : pages) {
    if (!url) continue;
    auto* link = new AboutLink(name, *url);
    links_ << link;
    row->addWidget(link);
  }
  row->addStretch(1);
  if (!links_.isEmpty()) {
    column->addSpacing(12);
    column->addLayout(row);
  } else {
    delete row;
  }
  column->addSpacing(20);
  auto* close = new TessikButton(QStringLiteral("Close"), TessikButton::Variant::secondary, TessikButton::Size::md);
  close->setExpands(true);
  connect(close, &QAbstractButton::clicked, this, [this] { onClose_(); });
  column->addWidget(close);
  placeCard();
}

void AboutDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    onClose_();
    return;
  }
  TessikDialog::keyPressEvent(event);
}
