// SPDX-License-Identifier: MIT
// libFuzzer entry point for the registry file reader alone.
#include "registry_store.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Parses the input once, then asks for the same fixed keys and names by two routes: directly in
// the store, and through the handle calls. Either route traps when a result breaks its size
// limits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kv::registry;
    const RegistryStore store
        = RegistryStore::fromText(std::string_view(reinterpret_cast<const char*>(data), size));
    static const char* const kKeys[] = { "", "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO",
        "SOFTWARE\\Microsoft\\Shared Tools Location", "a", "a\\b" };
    static const char* const kNames[] = { "", "PATH", "MSINFO", "a" };
    for (const char* key : kKeys) {
        store.hasKey(key);
        for (const char* name : kNames) {
            if (const RegistryStore::Value* value = store.find(key, name)) {
                // A value marked too long must come without data; other values may hold at most
                // kMaxValueBytes.
                if (value->data.size() > RegistryStore::kMaxValueBytes || (value->tooLong && !value->data.empty()))
                    __builtin_trap();
            }
        }
        std::int32_t handle = 0;
        if (openKey(store, kHkeyLocalMachine, key, handle) == kErrorSuccess) {
            std::uint8_t buffer[1024];
            for (const char* name : kNames) {
                std::int32_t type = 0;
                // The length is set again for each name, because the check below reads it after
                // the call.
                std::int32_t length = sizeof buffer;
                if (queryValue(handle, name, type, buffer, length) == kErrorSuccess && (length < 0 || length > 1024))
                    __builtin_trap();
            }
        }
        // Reached after a failed openKey too.
        closeKey(handle);
    }
    return 0;
}
