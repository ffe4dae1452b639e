/*
 * Converts between points in time and ISO 8601 text, using its own calendar arithmetic and thus no
 * time zone or locale of the system. Writing splits the seconds into days and a time of day, then
 * turns the days into a date. Reading checks the layout, then the ranges, and only then
 * calculates, as the calendar helpers do not check their arguments.
 */
#include "Date.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace korimbale
{
namespace
{
// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil (std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day at the end; January and February
    // belong to the year before.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = (unsigned) (y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days. For 1970-01-01 the year becomes 1969, era 4, yoe 369,
    // doy 306 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + (std::int64_t) doe - 719468;
}

void civilFromDays (std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = (unsigned) (z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = (std::int64_t) yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // `mp` counts from March as 0, so 10 and 11 are January and February, which move on to the
    // next calendar year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2 ? 1 : 0;
}

bool readDigits (std::string_view text, std::size_t at, std::size_t count, int& out)
{
    if (at + count > text.size())
        return false;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto c = text[at + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

bool isLeapYear (int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth (int y, int m)
{
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return m == 2 && isLeapYear (y) ? 29 : days[m - 1];
}
} // namespace

std::string toIso8601 (Date date)
{
    const auto total = (std::int64_t) std::floor (date.unixSeconds());
    auto days = total / 86400;
    auto secondsOfDay = total % 86400;
    // Division truncates toward zero, so times before 1970 need a day borrowed. -1 second gives
    // day 0 and remainder -1, corrected to day -1 and 86399: 1969-12-31T23:59:59Z.
    if (secondsOfDay < 0)
    {
        secondsOfDay += 86400;
        days -= 1;
    }
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays (days, y, m, d);
    char buffer[40];
    std::snprintf (buffer, sizeof (buffer), "%04lld-%02u-%02uT%02d:%02d:%02dZ", (long long) y, m, d,
                   (int) (secondsOfDay / 3600), (int) (secondsOfDay / 60 % 60), (int) (secondsOfDay % 60));
    return buffer;
}

std::optional<Date> fromIso8601 (std::string_view text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The length is tested first, since the fixed positions after it are indexed directly. 20 is
    // the 19 characters of date and time plus at least one for the zone.
    if (text.size() < 20 || ! readDigits (text, 0, 4, year) || text[4] != '-' || ! readDigits (text, 5, 2, month)
        || text[7] != '-' || ! readDigits (text, 8, 2, day) || text[10] != 'T' || ! readDigits (text, 11, 2, hour)
        || text[13] != ':' || ! readDigits (text, 14, 2, minute) || text[16] != ':' || ! readDigits (text, 17, 2, second))
        return std::nullopt;
    // The month test must precede daysInMonth, which uses the month as an array index. A leap
    // second (60) is refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth (year, month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    int offsetSeconds = 0;
    const auto zone = text.substr (19);
    if (zone == "Z")
        offsetSeconds = 0;
    else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':')
    {
        int oh = 0, om = 0;
        if (! readDigits (zone, 1, 2, oh) || ! readDigits (zone, 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offsetSeconds = (zone[0] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
    }
    else
        return std::nullopt;

    const auto days = daysFromCivil (year, (unsigned) month, (unsigned) day);
    // Local time is ahead of UTC by a positive offset, so it is subtracted: 09:15 at +02:00 is
    // 07:15 UTC.
    const auto unix = (double) (days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds);
    return Date::fromUnixSeconds (unix);
}

} // namespace korimbale
