// SPDX-License-Identifier: MIT
#include "registry_value.h"
#include <kv/system.h>

namespace korvanel {

void MakeKeyVal(std::int32_t valueType, const std::uint8_t* buffer, std::int32_t count, std::string& KeyVal)
{
    std::int32_t n = count < 0 ? 0 : count;
    // One terminating zero is cut, whatever the type; zeros inside stay.
    if (n >= 1 && buffer[n - 1] == 0)
        --n;
    switch (valueType) {
    case kv::REG_SZ:
        KeyVal.assign(reinterpret_cast<const char*>(buffer), std::size_t(n));
        break;
    case kv::REG_DWORD: {
        static const char digits[] = "0123456789ABCDEF";
        std::string text = "&h";
        for (std::int32_t i = n - 1; i >= 0; --i) {
            text += digits[buffer[i] >> 4];
            text += digits[buffer[i] & 0x0F];
        }
        // The general formatting leaves such a text as it stands.
        KeyVal = text;
        break;
    }
    default:
        break;
    }
}

} // namespace korvanel
