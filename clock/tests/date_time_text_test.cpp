// SPDX-License-Identifier: MIT
// The default text of a date and time follows the user's LC_TIME.
#include <clocale>
#include <gtest/gtest.h>
#include <kv/convert.h>
#include <string>
#include "time_locale.h"

namespace {

using kv::test::TimeLocale;

struct TextCase {
    const char* locale;
    kv::DateTime time;
    const char* text;
};

// One moment reads differently in two locales; midnight gives the date alone; the C locale
// keeps its own short date with a two-digit year.
const TextCase cases[] = {
    { "de_DE.UTF-8", { 2026, 12, 19, 14, 5, 9 }, "19.12.2026 14:05:09" },
    { "en_US.UTF-8", { 2026, 12, 19, 14, 5, 9 }, "12/19/2026 02:05:09 PM" },
    { "de_DE.UTF-8", { 2026, 12, 19, 0, 0, 0 }, "19.12.2026" },
    { "en_US.UTF-8", { 2026, 12, 19, 0, 0, 0 }, "12/19/2026" },
    { "de_DE.UTF-8", { 2027, 1, 1, 0, 0, 1 }, "01.01.2027 00:00:01" },
    { "en_US.UTF-8", { 2027, 1, 1, 0, 0, 1 }, "01/01/2027 12:00:01 AM" },
    { "en_US.UTF-8", { 2024, 2, 29, 12, 0, 0 }, "02/29/2024 12:00:00 PM" },
    { "de_DE.UTF-8", { 1999, 7, 4, 23, 59, 59 }, "04.07.1999 23:59:59" },
    { "C", { 2026, 12, 19, 14, 5, 9 }, "12/19/26 14:05:09" },
    { "C", { 2026, 12, 19, 0, 0, 0 }, "12/19/26" },
};

class DateTimeTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(DateTimeTextTest, IsTheShortDateABlankAndTheTimeWithSeconds)
{
    const TextCase& c = GetParam();
    if (!TimeLocale::installed(c.locale))
        GTEST_SKIP() << c.locale << " is not installed (locale-gen)";
    TimeLocale locale(c.locale);
    EXPECT_EQ(kv::toText(c.time), c.text);
}

INSTANTIATE_TEST_SUITE_P(Locales, DateTimeTextTest, ::testing::ValuesIn(cases));

// The process's own C locale does not matter: the text follows the environment.
TEST(DateTimeText, FollowsTheEnvironmentNotTheProcessLocale)
{
    if (!TimeLocale::installed("de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const std::string before = std::setlocale(LC_TIME, nullptr);
    std::setlocale(LC_TIME, "C");
    {
        TimeLocale locale("de_DE.UTF-8");
        EXPECT_EQ(kv::toText(kv::DateTime { 2026, 3, 8, 9, 30, 0 }), "08.03.2026 09:30:00");
    }
    std::setlocale(LC_TIME, before.c_str());
}

} // namespace
