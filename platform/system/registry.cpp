// SPDX-License-Identifier: MIT
// The system's registry calls, over the registry file.
#include "kv/services.h"
#include "kv/system.h"
#include "registry_store.h"

namespace kv {

namespace {
registry::RegistryStore& store()
{
    static registry::RegistryStore current;
    return current;
}
} // namespace

std::int32_t RegOpenKeyExA(std::int32_t hKey, const std::string& subKey, std::int32_t, std::int32_t, std::int32_t& result)
{
    // Read afresh at each open, so an edited file takes effect at once.
    const std::string& file = services().registryFile;
    store() = registry::RegistryStore::fromFile(file.empty() ? registry::defaultRegistryPath() : file);
    return registry::openKey(store(), hKey, subKey, result);
}

std::int32_t RegQueryValueExA(std::int32_t hKey, const std::string& valueName, std::int32_t, std::int32_t& type,
    std::uint8_t* data, std::int32_t& dataSize)
{
    return registry::queryValue(hKey, valueName, type, data, dataSize);
}

std::int32_t RegCloseKey(std::int32_t hKey) { return registry::closeKey(hKey); }

} // namespace kv
