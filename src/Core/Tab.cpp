/*
 * Converts pages to and from their lowercase names, gives their display titles and tells which
 * take files. A new page needs an entry in the names and in title(), which otherwise returns an
 * empty string.
 */
#include "Core/Tab.h"

#include "Core/JsonFields.h"

#include <algorithm>
#include <iterator>

namespace {
constexpr EnumNames<Tab, 3> names{{u"captions", u"history", u"settings"}};
}

QString toString(Tab tab) { return names.name(tab); }
std::optional<Tab> tabFrom(QStringView name) { return names.from(name); }

QString title(Tab tab) {
  switch (tab) {
    case Tab::captions: return QStringLiteral("Captions");
    case Tab::history: return QStringLiteral("History");
    case Tab::settings: return QStringLiteral("Settings");
  }
  return {};
}

bool isTool(Tab tab) { return std::find(std::begin(toolTabs), std::end(toolTabs), tab) != std::end(toolTabs); }
