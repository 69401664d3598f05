#pragma once

#include <QDate>
#include <QString>

#include <optional>

// The short strings shown for sizes, times, progress and days, the same on every screen.
namespace Format {

// Decimal units up to TB: "532 B", "1.5 kB", "150 MB"; empty for none or a negative count.
QString bytes(std::optional<qint64> count);
// Rounded to whole seconds: "1:06", "1:02:05".
QString clock(double seconds);
// Whole tenths, never rounded up, minutes not folded into hours: "62:05.2".
QString cueTime(double seconds);
// "65%"; empty for none; not-a-number counts as 0 and values cap at 1.
QString percent(std::optional<double> fraction);
// Day heading: "Today", "Yesterday", else the medium date in the user's locale.
QString day(const QDate& date, const QDate& today = QDate::currentDate());

}  // namespace Format
