// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv::registry {

inline constexpr std::int32_t kHkeyLocalMachine = static_cast<std::int32_t>(0x80000002u);

inline constexpr std::int32_t kErrorSuccess = 0;
inline constexpr std::int32_t kErrorFileNotFound = 2;
inline constexpr std::int32_t kErrorInvalidHandle = 6;
inline constexpr std::int32_t kErrorMoreData = 234;
inline constexpr std::int32_t kErrorNoSystemResources = 1450;

// A read-only registry loaded from a file in the text format that registry editors export
// ("REGEDIT4", 8-bit, or "Windows Registry Editor Version 5.00", UTF-16LE). Only keys under
// HKEY_LOCAL_MACHINE are kept; key paths are given below that root, e.g.
// "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO". Key paths and value names compare with ASCII
// case folding. Lines that cannot be read are skipped; a missing, unreadable or oversized file is
// an empty registry. Deletion entries ("[-key]", "name"=-) are ignored, not applied.
class RegistryStore {
public:
    struct Value {
        std::int32_t type = 0;
        std::vector<std::uint8_t> data; // text values end in their zero byte
        bool tooLong = false;           // over the per-value cap; data left empty, queries fail
    };
    using ValueMap = std::map<std::string, Value, std::less<>>; // by folded value name

    // Inputs larger than this are treated as empty; values larger than kMaxValueBytes are kept
    // only as "too long".
    static constexpr std::size_t kMaxInputBytes = 16u << 20;
    static constexpr std::size_t kMaxValueBytes = 1u << 20;

    RegistryStore();

    static RegistryStore fromFile(const std::string& path);
    static RegistryStore fromText(std::string_view bytes);

    const Value* find(std::string_view keyPath, std::string_view valueName) const;
    bool hasKey(std::string_view keyPath) const;
    // The values of one key, shared so that an open handle can outlive the store; null when
    // there is no such key.
    std::shared_ptr<const ValueMap> values(std::string_view keyPath) const;

private:
    friend class RegistryParser;
    std::map<std::string, std::shared_ptr<ValueMap>, std::less<>> m_keys; // by folded path
};

// The system's registry routines, over a store. Handles are small positive integers from one
// process-wide table; an open handle keeps its key's values alive on its own, so the store may
// be dropped while handles are open. Thread safe.

// 0 and a new handle when root is HKEY_LOCAL_MACHINE and subKey names a key of the store (the
// empty text names the root itself). Otherwise handle becomes 0 and the result is 2 for the
// other predefined roots (nothing is stored under them) and 6 for any other root value.
std::int32_t openKey(const RegistryStore& store, std::int32_t root, const std::string& subKey,
    std::int32_t& handle);

// 0 with type, data and size (the byte count) set when the value exists and its data fit in
// size bytes; with data null, only type and the needed size are set. 234 when the data are
// longer than size (type and the needed size set, nothing copied), 2 when there is no such
// value, 6 for a handle that is not open. The empty name is the key's default value.
std::int32_t queryValue(std::int32_t handle, const std::string& name, std::int32_t& type,
    std::uint8_t* data, std::int32_t& size);

// 0, or 6 for a handle that is not open (the null handle included).
std::int32_t closeKey(std::int32_t handle);

// $KORVANEL_REGISTRY when set and not empty, else the file that the install puts in its
// configuration folder (/etc/korvanel/registry.reg for a system install).
std::string defaultRegistryPath();

} // namespace kv::registry
