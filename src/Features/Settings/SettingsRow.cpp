/*
 * Builds the rows of the settings page and the titled section that stacks them. A SettingsRow lays
 * out title, optional detail and control; saveFolderRow puts a button into one and ties its detail
 * to the settings, while ActionRow wraps one in a button and takes the clicks itself. The rows
 * paint only what goes around their children: the hairline, the hover fill and the focus ring.
 * Both kinds ask TessikPanel about their place in the panel before painting.
 */
#include "Features/Settings/SettingsRow.h"

#include "Components/FocusRing.h"
#include "Components/Icon.h"
#include "Components/KitKeys.h"
#include "Components/SectionPanel.h"
#include "Components/TessikPanel.h"
#include "Components/TessikButton.h"
#include "Components/TextView.h"
#include "Core/AppSettings.h"
#include "Core/Theme.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

QString abbreviatedPath(const QString& path, const QString& home) {
  const QString clean = QDir::cleanPath(path);
  const QString root = QDir::cleanPath(home);
  // With an empty home the prefix tested below would be "/", and each absolute path would gain a
  // tilde; with "/" as home the root folder itself would read "~".
  if (root.isEmpty() || root == u"/") return clean;
  if (clean == root) return QStringLiteral("~");
  // The added slash makes the match end at a folder border. For home /home/me, mid(8) of
  // /home/me/Videos keeps "/Videos", which gives "~/Videos".
  if (clean.startsWith(root + u'/')) return QStringLiteral("~") + clean.mid(root.size());
  return clean;
}

SettingsRow::SettingsRow(const QString& title, std::optional<QString> detail, QWidget* control, QWidget* parent)
    : QWidget(parent), control_(control) {
  setMinimumHeight(50);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 12, 8);
  row->setSpacing(16);
  auto* words = new QWidget;
  auto* column = new QVBoxLayout(words);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* titleView = new TextView(title, TypeStyle::callout, Theme::ink);
  titleView->setAccessibleName(title);
  column->addWidget(titleView);
  // An empty string still counts as a detail and gets its view, which setDetail() can fill later;
  // with nullopt, detail_ stays null for the row's whole life.
  if (detail) {
    detail_ = new TextView(*detail, TypeStyle::footnote, Theme::textTertiary,
                           {.maxLines = 1, .elision = Qt::ElideMiddle});
    detail_->setWraps(true);
    detail_->setToolTip(*detail);
    // The width hint is ignored, so a long path is cut in the middle instead of widening the row;
    // the tooltip keeps the full text.
    detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(detail_);
  }
  // The text column takes the width left over by the control, whose stretch is 0.
  words->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(words, 1);
  if (control_) row->addWidget(control_, 0, Qt::AlignVCenter);
}

// Does nothing on a row built without a detail: the view is made only in the constructor.
void SettingsRow::setDetail(const QString& detail) {
  if (!detail_) return;
  detail_->setText(detail);
  detail_->setToolTip(detail);
}

void SettingsRow::paintEvent(QPaintEvent*) {
  // The hairline between this row and the one above it; the first row of a
  // panel has the panel's own edge there.
  if (TessikPanel::topInPanel(this) <= 0) return;
  QPainter(this).fillRect(QRect(0, 0, width(), 1), Theme::hairline);
}

SettingsRow* saveFolderRow(AppSettings& settings) {
  auto* change = new TessikButton(QStringLiteral("Change…"), TessikButton::Variant::secondary, TessikButton::Size::sm);
  auto* row = new SettingsRow(QStringLiteral("Save to"), abbreviatedPath(settings.saveDirectory(), QDir::homePath()),
                              change);
  // The click doesn't touch the row; a new folder comes back through saveDirectoryChanged below.
  // The row is the context of both connections, so they end with it, but the settings are held by
  // reference and must outlive it.
  QObject::connect(change, &QAbstractButton::clicked, row, [&settings] { settings.chooseSaveDirectory(); });
  QObject::connect(&settings, &AppSettings::saveDirectoryChanged, row,
                   [row, &settings] { row->setDetail(abbreviatedPath(settings.saveDirectory(), QDir::homePath())); });
  return row;
}

ActionRow::ActionRow(const QString& title, IconName icon, QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  // Makes Qt repaint the button when the pointer enters or leaves, which the hover fill in
  // paintEvent() depends on.
  setAttribute(Qt::WA_Hover);
  setAccessibleName(title);
  KitKeys::adopt(this);
  auto* mark = new QWidget;
  auto* markLayout = new QHBoxLayout(mark);
  markLayout->setContentsMargins(0, 0, 4, 0);
  markLayout->addWidget(new Icon(icon, 16, Theme::textSecondary));
  row_ = new SettingsRow(title, std::nullopt, mark, this);
  // Mouse events pass through the inner row and its children to the button, which would otherwise
  // miss the clicks made on them.
  row_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setMinimumHeight(row_->minimumHeight());
}

// The button has no layout, so its size comes from the inner row; a hint 36 high, for example, is
// raised to the row's minimum of 50.
QSize ActionRow::sizeHint() const { return row_->sizeHint().expandedTo(row_->minimumSize()); }

void ActionRow::paintEvent(QPaintEvent*) {
  const bool ring = FocusRing::shown(this);
  if (!underMouse() && !isDown() && !ring) return;
  // Inside the panel's rounded corners when the row is its first or last.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath shape = TessikPanel::shapeAround(this);
  painter.setClipPath(shape);
  // The top pixel is left to the hairline: a row 50 high is filled from y = 1 to y = 49. The inner
  // row is a child and paints over this fill.
  if (underMouse() || isDown()) painter.fillRect(rect().adjusted(0, 1, 0, 0), Theme::rowHover);
  if (ring) {
    QPainterPath own;
    own.addRect(QRectF(rect()));
    FocusRing::draw(painter, shape.intersected(own));
  }
}

// Stands in for a layout: without it the inner row would not follow the button's size.
void ActionRow::resizeEvent(QResizeEvent*) { row_->setGeometry(rect()); }

SettingsSection::SettingsSection(const QString& title, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* heading = new TextView(title, TypeStyle::headline, Theme::textSecondary);
  heading->setAccessibleName(title);
  heading->setAccessibleDescription(QStringLiteral("heading"));
  column->addWidget(heading);
  panel_ = new SectionPanel;
  column->addWidget(panel_);
}

void SettingsSection::addRow(QWidget* row) { panel_->addWidget(row); }
