// SPDX-License-Identifier: MIT
// MakeKeyVal on the bytes a registry query can hand it: any type, any count from none to the
// About dialog's whole 1024-byte buffer (and the negative counts a broken query could leave).
#include "about/registry_value.h"

#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6)
        return 0;
    std::int32_t type = 0;
    std::memcpy(&type, data, 4);
    // Small type numbers are the interesting ones.
    if (data[4] & 0x80)
        type &= 0x0F;
    const bool negative = data[5] == 0xFF;
    // A copy of exactly the bytes given, so that the sanitizer sees any read past them.
    const std::size_t length = std::min<std::size_t>(size - 6, 1024);
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[length]);
    std::memcpy(buffer.get(), data + 6, length);
    const std::int32_t count = negative ? -std::int32_t(length) - 1 : std::int32_t(length);
    std::string keyVal = "unchanged";
    korvanel::MakeKeyVal(type, buffer.get(), count, keyVal);
    if (!negative && count >= 0 && keyVal.size() > 2 + 2 * std::size_t(count) && keyVal != "unchanged")
        __builtin_trap();
    return 0;
}
