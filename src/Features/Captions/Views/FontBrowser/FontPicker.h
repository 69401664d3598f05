#pragma once

#include "Components/FilledPressButton.h"
#include "Features/Captions/Fonts/FontLibrary.h"

#include <QPointer>
#include <QString>

class FontBrowser;
class Popover;

// The caption font control: a pill with the current family's name in its own
// face. A click opens the font browser in a popover beside it (a second click
// or a click outside closes it); picking a font there emits picked() with a
// PostScript name and leaves the popover open. The owner applies the pick and
// hands the new name back with setFontName().
class FontPicker : public FilledPressButton {
  Q_OBJECT

public:
  explicit FontPicker(FontLibrary& library, const QString& fontName = {}, QWidget* parent = nullptr);
  ~FontPicker() override;

  const QString& fontName() const { return fontName_; }
  void setFontName(const QString& fontName);
  // The family shown: that of fontName, or fontName itself when nothing provides it.
  QString family() const;
  // The face the name is drawn in; none draws it in the UI type.
  std::optional<QFont> face() const { return face_; }

  bool isOpen() const;
  void toggle();
  // The browser while the popover is open.
  FontBrowser* browser() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

signals:
  void picked(const QString& postscript);

protected:
  void paintLabel(QPainter& painter, const QRectF& rect) override;

private:
  void follow();

  FontLibrary& library_;
  QString fontName_;
  QString family_;
  std::optional<QFont> face_;
  QPointer<Popover> popover_;
};
