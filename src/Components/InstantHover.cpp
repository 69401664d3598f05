/*
 * Keeps the flag as a dynamic property; a lookup climbs the parents and the nearest widget
 * carrying it decides, so an inner false overrides an outer true.
 */
#include "Components/InstantHover.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* property = "tessikInstantHover";
}

namespace InstantHover {

void set(QWidget* container, bool on) { container->setProperty(property, on); }

bool of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant v = w->property(property);
    if (v.isValid()) return v.toBool();
  }
  return false;
}

}
