// SPDX-License-Identifier: MIT
#pragma once
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <string>

namespace kv::test {

// Puts LC_TIME (and no LC_ALL that would override it) in place for one scope.
class TimeLocale {
public:
    explicit TimeLocale(const char* name)
    {
        // Both old values are taken before either variable changes, so that the destructor can put
        // the environment back.
        save("LC_ALL", m_all);
        save("LC_TIME", m_time);
        // LC_ALL outranks LC_TIME, so while it is set the name given below would have no effect.
        unsetenv("LC_ALL");
        setenv("LC_TIME", name, 1);
    }
    ~TimeLocale()
    {
        restore("LC_ALL", m_all);
        restore("LC_TIME", m_time);
    }
    static bool installed(const char* name)
    {
        locale_t l = newlocale(LC_TIME_MASK, name, static_cast<locale_t>(nullptr));
        if (l)
            freelocale(l);
        return l != nullptr;
    }

private:
    static void save(const char* variable, std::optional<std::string>& into)
    {
        // An unset variable leaves the optional empty, which restore answers with unsetenv; one
        // set to an empty string is kept as such.
        if (const char* v = std::getenv(variable))
            into = v;
    }
    static void restore(const char* variable, const std::optional<std::string>& value)
    {
        if (value)
            setenv(variable, value->c_str(), 1);
        else
            unsetenv(variable);
    }
    std::optional<std::string> m_all, m_time;
};

} // namespace kv::test
