#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The application's pages. Activity rows and history records made by the
// caption workspace always name captions.
enum class Tab { captions, history, settings };

QString toString(Tab tab);
// "Captions", "History", "Settings".
QString title(Tab tab);
// The pages that take dropped files.
inline constexpr Tab toolTabs[] = {Tab::captions};
bool isTool(Tab tab);
std::optional<Tab> tabFrom(QStringView name);
