// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>

namespace kv {

// Conversions of a fractional value to a whole number: nearest, halves to even; a value out of
// range (or not a number) raises the overflow error.
std::int16_t toInt16(double value);
std::int32_t toInt32(double value);

// A whole number as text, with no leading blank.
std::string toText(long long value);

// A date and time of day in local time, to the whole second.
struct DateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
    bool operator==(const DateTime&) const = default;
};

// The default conversion of a date and time to text: the user's short date, a blank and the
// time with seconds, from the user's locale (LC_TIME); exactly at midnight the date alone.
std::string toText(const DateTime& value);

} // namespace kv
