/*
 * Pins the exact text Format gives for sizes, times, percentages and dates. The first four tests
 * walk tables of input and expected text, with SCOPED_TRACE naming the row that failed. The last
 * two change Qt's default locale, which the whole process shares, so each saves it first and puts
 * it back.
 */
#include "Core/DisplayFormat.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

TEST(DisplayFormatTest, BytesUseDecimalUnitsUpToTerabytes) {
  // Unit and number of decimals are picked before rounding: 99950 is 99.95 kB, still below 100, so
  // it keeps its decimal and shows 100.0 kB, while 999999 stays in kB and shows 1000 kB.
  const struct {
    std::optional<qint64> count;
    const char* text;
  } rows[] = {{std::nullopt, ""},   {-1, ""},
              {0, "0 B"},           {532, "532 B"},
              {999, "999 B"},       {1000, "1.0 kB"},
              {1500, "1.5 kB"},     {65500, "65.5 kB"},
              {99950, "100.0 kB"},  {999999, "1000 kB"},
              {150000000, "150 MB"}, {1234567890, "1.2 GB"},
              {2500000000000000, "2500 TB"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Format::bytes(row.count), QString::fromUtf8(row.text));
  }
}

TEST(DisplayFormatTest, ClockRoundsToSecondsAndSwitchesToHours) {
  // Rounding comes before the split into fields, so 59.5 carries to 1:00 and 3599.5 to 1:00:00
  // instead of showing 60 seconds.
  const struct {
    double seconds;
    const char* text;
  } rows[] = {{0.5, "0:01"},       {59.4, "0:59"},       {59.5, "1:00"}, {65.5, "1:06"},
              {3599.5, "1:00:00"}, {3725.2, "1:02:05"}, {-3, "0:00"},   {std::nan(""), "0:00"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seconds);
    EXPECT_EQ(Format::clock(row.seconds), row.text);
  }
}

TEST(DisplayFormatTest, CueTimeRoundsDownToTenthsAndKeepsCountingMinutes) {
  // The 3.998 row limits how large the nudge may be: from 0.002 s upwards it would show 0:04.0.
  const struct {
    double seconds;
    const char* text;
  } rows[] = {{0.05, "0:00.0"},      {59.99, "0:59.9"},      {59.96, "0:59.9"},     {65.5, "1:05.5"},
              {65.59, "1:05.5"},     {3725.25, "62:05.2"},   {3.998, "0:03.9"},     {119.99, "1:59.9"},
              {-2, "0:00.0"},        {std::nan(""), "0:00.0"},
              // Tenths that binary arithmetic leaves just below themselves: a nudge, a cut.
              {4.1 - 0.1, "0:04.0"}, {0.3 - 0.1, "0:00.2"}, {7.3 - 2.1, "0:05.2"}, {60.1 - 0.1, "1:00.0"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seconds);
    EXPECT_EQ(Format::cueTime(row.seconds), row.text);
  }
}

TEST(DisplayFormatTest, PercentFloorsAndCaps) {
  // Flooring keeps 0.999 at 99%, so 100% shows only once the fraction has reached 1.
  const struct {
    std::optional<double> fraction;
    const char* text;
  } rows[] = {{0.655, "65%"}, {0.999, "99%"}, {1, "100%"}, {1.5, "100%"}, {-0.2, "0%"},
              {std::nan(""), "0%"}, {std::numeric_limits<double>::infinity(), "100%"}, {std::nullopt, ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Format::percent(row.fraction), row.text);
  }
}

TEST(DisplayFormatTest, NumbersIgnoreCommaDecimalLocale) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const QString text = Format::bytes(1500);
  const QString day = Format::day(QDate(2026, 3, 4), QDate(2026, 12, 19));
  QLocale::setDefault(saved);
  EXPECT_EQ(text, "1.5 kB");
  // The date follows the German default, while the byte count above keeps its decimal point.
  EXPECT_EQ(day, "4. März 2026");
}

TEST(DisplayFormatTest, DayHeadingsAreRelativeForTodayAndYesterday) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QDate today(2026, 12, 19);
  EXPECT_EQ(Format::day(today, today), "Today");
  EXPECT_EQ(Format::day(today.addDays(-1), today), "Yesterday");
  EXPECT_EQ(Format::day(QDate(2026, 1, 1), today), "Jan 1, 2026");
  EXPECT_EQ(Format::day(QDate(2027, 1, 1), today), "Jan 1, 2027");
  QLocale::setDefault(saved);
}

}  // namespace
