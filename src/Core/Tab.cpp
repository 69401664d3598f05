#include "Core/Tab.h"

#include "Core/JsonFields.h"

namespace {
constexpr EnumNames<Tab, 3> names{{u"captions", u"history", u"settings"}};
}

QString toString(Tab tab) { return names.name(tab); }
std::optional<Tab> tabFrom(QStringView name) { return names.from(name); }
