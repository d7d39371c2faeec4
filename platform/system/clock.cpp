// SPDX-License-Identifier: MIT
// The system clock, in local time.
#include "desktop_services_p.h"
#include <ctime>

namespace kv::detail {

namespace {

class SystemClock : public Clock {
public:
    DateTime now() override
    {
        const std::time_t t = std::time(nullptr);
        std::tm local {};
        localtime_r(&t, &local);
        return { local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec };
    }
};

} // namespace

std::shared_ptr<Clock> systemClock() { return std::make_shared<SystemClock>(); }

} // namespace kv::detail
