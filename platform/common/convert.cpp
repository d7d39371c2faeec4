// SPDX-License-Identifier: MIT
#include "kv/convert.h"
#include "kv/error.h"
#include <cfenv>
#include <clocale>
#include <cmath>
#include <ctime>
#include <langinfo.h>
#include <limits>
#include <locale.h>
#include <string_view>

namespace kv {

namespace {

template <class T>
T toWhole(double value)
{
    if (std::isnan(value))
        raise(ErrorNumber::Overflow);
    // nearbyint under the default mode goes to the nearest, halves to even.
    const double whole = std::nearbyint(value);
    if (whole < double(std::numeric_limits<T>::min()) || whole > double(std::numeric_limits<T>::max()))
        raise(ErrorNumber::Overflow);
    return static_cast<T>(whole);
}

// strftime in the user's LC_TIME, whatever the process's current C locale is.
template <class Pick>
std::string formatTime(Pick pick, const std::tm& tm)
{
    locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (!user)
        user = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    const char* format = pick(user);
    char buffer[256];
    const std::size_t n = strftime_l(buffer, sizeof buffer, format, &tm, user);
    freelocale(user);
    return std::string(buffer, n);
}

} // namespace

std::int16_t toInt16(double value) { return toWhole<std::int16_t>(value); }
std::int32_t toInt32(double value) { return toWhole<std::int32_t>(value); }

std::string toText(long long value) { return std::to_string(value); }

std::string toText(const DateTime& value)
{
    std::tm tm {};
    tm.tm_year = value.year - 1900;
    tm.tm_mon = value.month - 1;
    tm.tm_mday = value.day;
    tm.tm_hour = value.hour;
    tm.tm_min = value.minute;
    tm.tm_sec = value.second;
    tm.tm_isdst = -1;
    std::tm normal = tm;
    if (std::mktime(&normal) != -1)
        tm.tm_wday = normal.tm_wday, tm.tm_yday = normal.tm_yday;

    const std::string date = formatTime([](locale_t l) -> const char* { return nl_langinfo_l(D_FMT, l); }, tm);
    if (value.hour == 0 && value.minute == 0 && value.second == 0)
        return date;
    // The locale's own time form (12-hour in en_US, 24-hour in de_DE and in C); a locale whose
    // form has no seconds gets the plain 24-hour time with them.
    const std::string time = formatTime(
        [](locale_t l) -> const char* {
            const std::string_view form = nl_langinfo_l(T_FMT, l);
            const bool seconds = form.find("%S") != form.npos || form.find("%T") != form.npos
                || form.find("%r") != form.npos || form.find("%X") != form.npos;
            return seconds ? form.data() : "%H:%M:%S";
        },
        tm);
    return date + " " + time;
}

} // namespace kv
