/*
 * Shows the current font's family in a pill button and opens a font browser in a popover. A pick
 * in the browser only passes through as picked(); the pill changes when setFontName() comes back
 * with the new name. follow() then derives the family and face that sizeHint() and paintLabel()
 * both read, so the measured and the drawn text agree.
 */
#include "Features/Captions/Views/FontBrowser/FontPicker.h"

#include "Components/Icon.h"
#include "Components/Popover.h"
#include "Core/Allo.h"
#include "Core/Theme.h"
#include "Features/Captions/Fonts/CaptionFonts.h"
#include "Features/Captions/Fonts/FontCatalog.h"
#include "Features/Captions/Views/FontBrowser/FontBrowser.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr double kLeading = 12;
constexpr double kTrailing = 10;
constexpr double kSpacing = 6;
constexpr double kCaret = 11;
constexpr double kMaxWidth = 190;

}  // namespace

FontPicker::FontPicker(FontLibrary& library, const QString& fontName, QWidget* parent)
    : FilledPressButton(FilledPressButton::pill(), Theme::fill, Theme::fillHover, parent),
      library_(library),
      fontName_(fontName) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(QStringLiteral("Font"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [this] { toggle(); });
  // A family installed or added meanwhile may give the name its own face.
  connect(&library_, &FontLibrary::revisionChanged, this, [this] { follow(); });
  follow();
}

FontPicker::~FontPicker() {
  // The popover is created without a parent here, so one still alive is deleted with the button.
  // The QPointer is null if it has already gone.
  if (popover_) delete popover_;
}

void FontPicker::setFontName(const QString& fontName) {
  // An unchanged name stops here, so neither the label nor the browser is refreshed.
  if (fontName_ == fontName) return;
  fontName_ = fontName;
  follow();
  if (FontBrowser* b = browser()) b->setFontName(fontName);
}

QString FontPicker::family() const { return family_; }

// Runs at construction, on a new name and when the library's revision changes. An unknown name
// serves as its own family label.
void FontPicker::follow() {
  CaptionFonts::registration();
  const std::optional<CaptionFonts::Face> found = CaptionFonts::face(fontName_);
  family_ = found ? found->family : fontName_;
  // Cleared first, so a name without a readable face falls back to the UI font instead of keeping
  // the previous one.
  face_.reset();
  if (found) {
    QFont font = CaptionFonts::font(fontName_, 14);
    if (FontCatalog::readable(font)) face_ = font;
  }
  setToolTip(family_);
  setAccessibleDescription(family_);
  updateGeometry();
  update();
}

bool FontPicker::isOpen() const { return popover_ && popover_->isOpen(); }

FontBrowser* FontPicker::browser() const {
  return popover_ ? qobject_cast<FontBrowser*>(popover_->content()) : nullptr;
}

void FontPicker::toggle() {
  if (isOpen()) {
    popover_->dismiss();
    return;
  }
  // A fresh browser every time: source, query and category start anew.
  auto* browser = new FontBrowser(library_, fontName_);
  connect(browser, &FontBrowser::picked, this, &FontPicker::picked);
  popover_ = new Popover(browser);
  connect(popover_, &Popover::closed, this, [this] {
    // Deletion is deferred because this runs inside the popover's own signal.
    if (popover_) popover_->deleteLater();
    setFills(Theme::fill, Theme::fillHover);
  });
  // Both fills use the hover color, so the pill looks pressed for as long as the popover is open.
  setFills(Theme::fillHover, Theme::fillHover);
  popover_->open(this, Popover::Edge::leading, Popover::Align::start);
}

QSize FontPicker::sizeHint() const {
  const QFont font = face_ ? *face_ : Allo::font(TypeStyle::calloutMedium);
  const double name = QFontMetricsF(font).horizontalAdvance(family_);
  // The fixed parts take 39, so a 60 wide name gives 99, and names wider than 151 reach the 190
  // limit.
  const double width = std::min(kMaxWidth, kLeading + name + kSpacing + kCaret + kTrailing);
  return QSize(int(std::ceil(width)), 30);
}

void FontPicker::paintLabel(QPainter& painter, const QRectF& rect) {
  const QFont font = face_ ? *face_ : Allo::font(TypeStyle::calloutMedium);
  const QFontMetricsF metrics(font);
  const double caretLeft = rect.right() - kTrailing - kCaret;
  // At the full width of 190 this leaves 151 for the name, and a longer one is elided. It never
  // goes below zero in a very narrow rect.
  const double room = std::max(0.0, caretLeft - kSpacing - (rect.left() + kLeading));
  painter.save();
  painter.setFont(font);
  painter.setPen(Theme::ink);
  // Centers the text's ascent and descent together: with 12 and 4 the baseline sits 4 below the
  // middle, so the text spans 8 either way.
  const double baseline = rect.center().y() + (metrics.ascent() - metrics.descent()) / 2;
  painter.drawText(QPointF(rect.left() + kLeading, baseline), metrics.elidedText(family_, Qt::ElideRight, room));
  painter.restore();
  Icon::draw(painter, QRectF(caretLeft, rect.center().y() - kCaret / 2, kCaret, kCaret), IconName::caretUpDown, kCaret,
             Theme::iconMuted);
}
