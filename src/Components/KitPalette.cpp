/*
 * Builds the application's palette from the theme colours and applies it together with the style
 * and font. Menus get a variant of the same palette with a raised background and a smaller scope:
 * it is set on the one menu passed in.
 */
#include "Components/KitPalette.h"

#include "Core/Allo.h"
#include "Core/Theme.h"

#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QStyleFactory>

namespace KitPalette {

QPalette palette() {
  QPalette p;
  p.setColor(QPalette::Window, Theme::shell);
  p.setColor(QPalette::WindowText, Theme::ink);
  p.setColor(QPalette::Base, Theme::control);
  p.setColor(QPalette::AlternateBase, Theme::card);
  p.setColor(QPalette::Text, Theme::ink);
  p.setColor(QPalette::Button, Theme::raised);
  p.setColor(QPalette::ButtonText, Theme::ink);
  p.setColor(QPalette::ToolTipBase, Theme::raised);
  p.setColor(QPalette::ToolTipText, Theme::ink);
  p.setColor(QPalette::Highlight, Theme::brand);
  p.setColor(QPalette::HighlightedText, Theme::inverse);
  p.setColor(QPalette::PlaceholderText, Theme::textTertiary);
  p.setColor(QPalette::Light, Theme::raised);
  p.setColor(QPalette::Midlight, Theme::raised);
  p.setColor(QPalette::Mid, Theme::control);
  p.setColor(QPalette::Dark, Theme::shell);
  p.setColor(QPalette::Shadow, Qt::black);
  p.setColor(QPalette::Link, Theme::azure);
  // The calls above set a role for all colour groups at once, so these disabled colours must come
  // after them or they would be overwritten.
  p.setColor(QPalette::Disabled, QPalette::Text, Theme::textTertiary);
  p.setColor(QPalette::Disabled, QPalette::WindowText, Theme::textTertiary);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, Theme::textTertiary);
  return p;
}

void apply(QApplication& app) {
  // create returns null when the style is unavailable, and the current style then stays. Otherwise
  // the application takes ownership of the new one.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  app.setPalette(palette());
  app.setFont(Allo::font(TypeStyle::body));
}

void applyToMenu(QMenu& menu) {
  QPalette p = palette();
  p.setColor(QPalette::Window, Theme::raised);
  menu.setPalette(p);
  menu.setFont(Allo::font(TypeStyle::callout));
}

}
