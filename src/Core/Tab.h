#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The application's pages. Activity rows and history records made by the
// caption workspace always name captions.
enum class Tab { captions, history, settings };

QString toString(Tab tab);
std::optional<Tab> tabFrom(QStringView name);
