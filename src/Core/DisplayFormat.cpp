/*
 * Turns raw numbers and dates into short display text and keeps no state between calls. The
 * functions stand alone and share just the zero-padding helper for the time forms. An absent count
 * or fraction gives an empty string, while negative or not-a-number times are treated as zero.
 */
#include "Core/DisplayFormat.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace Format {

namespace {
QString twoDigits(long long v) { return QString::number(v).rightJustified(2, u'0'); }
}  // namespace

QString bytes(std::optional<qint64> count) {
  if (!count || *count < 0) return {};
  static const char* units[] = {"B", "kB", "MB", "GB", "TB"};
  double value = static_cast<double>(*count);
  int unit = 0;
  if (value >= 1000) {
    value /= 1000;
    unit = 1;
    // Stops at TB, the last entry of units, so larger counts stay in TB: 5,000,000,000,000,000
    // bytes reads "5000 TB".
    while (value >= 1000 && unit < 4) {
      value /= 1000;
      ++unit;
    }
  }
  const int decimals = unit > 0 && value < 100 ? 1 : 0;
  return QString::number(value, 'f', decimals) + u' ' + QLatin1String(units[unit]);
}

QString clock(double seconds) {
  // The comparison is false for not-a-number too, so that becomes 0 before llround.
  const double t = seconds > 0 ? seconds : 0;
  const long long s = std::llround(t);
  // Rounding came first, so the carry works out: 3599.6 becomes 3600 and reads "1:00:00".
  if (s < 3600) return QString::number(s / 60) + u':' + twoDigits(s % 60);
  return QString::number(s / 3600) + u':' + twoDigits((s % 3600) / 60) + u':' + twoDigits(s % 60);
}

QString cueTime(double seconds) {
  const double t = seconds > 0 ? seconds : 0;
  // Whole tenths, rounded down; a time a hair below a tenth through binary
  // arithmetic (4.1 - 0.1, a nudged or cut time) still counts as that tenth.
  const long long n = static_cast<long long>(std::floor(t * 10 + 1e-6));
  // For 3725.2 seconds n is 37252: 62 minutes, then 3725 - 3720 = 5 seconds and 2 tenths.
  const long long minutes = n / 600;
  return QString::number(minutes) + u':' + twoDigits(n / 10 - minutes * 60) + u'.' + QString::number(n % 10);
}

QString percent(std::optional<double> fraction) {
  if (!fraction) return {};
  const double v = *fraction >= 0 ? std::min(*fraction, 1.0) : 0.0;
  return QString::number(static_cast<long long>(std::floor(v * 100))) + u'%';
}

QString day(const QDate& date, const QDate& today) {
  if (date == today) return QStringLiteral("Today");
  if (date == today.addDays(-1)) return QStringLiteral("Yesterday");
  // Medium style: the locale's long date without the weekday, month abbreviated.
  const QLocale locale;
  QString pattern = locale.dateFormat(QLocale::LongFormat);
  // A pattern such as "dddd, MMMM d, yyyy" ends up as "MMM d, yyyy".
  pattern.remove(QRegularExpression(QStringLiteral("dddd[,.]?\\s*")));
  pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
  return locale.toString(date, pattern.trimmed());
}

}  // namespace Format
