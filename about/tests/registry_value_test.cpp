// SPDX-License-Identifier: MIT
// Turning registry data into text, the version text, and one value read from a registry file.
#include "about/registry_value.h"
#include "about/version_text.h"
#include "about_fixture.h"
#include <kv/system.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks how registry data becomes text, first on bytes handed straight to MakeKeyVal, then
// through GetKeyValue on a registry file written for each case. Both tables start KeyVal as
// "before", which separates a text that was emptied from one that was never touched. The lookup
// test also watches the number of the next free handle to see that GetKeyValue closes what it
// opens. A short test between them covers the version text.
Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
// The left side is taken by value, so the append works on a copy and shared data such as zero
// stays unchanged.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const Bytes zero { 0 };

struct KeyValCase {
    const char* what;
    std::int32_t type;
    Bytes data;
    std::string expected; // KeyVal comes in as "before"
};

std::vector<KeyValCase> keyValCases()
{
    using namespace std::string_literals;
    // Bytes of a number come lowest first and are written from the last to the first, after one
    // closing zero is cut. For 105 the bytes 05 01 00 00 lose the last 00, and the other three
    // give "&h000105". Expected texts with a NUL inside need the s suffix, because a plain literal
    // would end at the first NUL.
    return {
        { "text with its zero", kv::REG_SZ, textBytes("MSINFO32") + zero, "MSINFO32" },
        { "text without a zero", kv::REG_SZ, textBytes("abc"), "abc" },
        { "two zeros keep one NUL", kv::REG_SZ, textBytes("ab") + zero + zero, "ab\0"s },
        { "zeros inside stay", kv::REG_SZ, textBytes("a") + zero + textBytes("b") + zero, "a\0b"s },
        { "a single zero", kv::REG_SZ, zero, "" },
        { "count 0", kv::REG_SZ, {}, "" },
        { "1024 bytes with the zero", kv::REG_SZ, Bytes(1023, 'x') + zero, std::string(1023, 'x') },
        { "1024 bytes without a zero", kv::REG_SZ, Bytes(1024, 'y'), std::string(1024, 'y') },
        { "dword 1A2B3C4D", kv::REG_DWORD, { 0x4D, 0x3C, 0x2B, 0x1A }, "&h1A2B3C4D" },
        { "dword ABCDEF", kv::REG_DWORD, { 0xEF, 0xCD, 0xAB, 0x00 }, "&hABCDEF" },
        { "dword 105", kv::REG_DWORD, { 0x05, 0x01, 0x00, 0x00 }, "&h000105" },
        { "dword of two bytes", kv::REG_DWORD, { 0x0F, 0xA0 }, "&hA00F" },
        { "dword of a single zero", kv::REG_DWORD, zero, "&h" },
        { "dword of no bytes", kv::REG_DWORD, {}, "&h" },
        { "expandable text", 2, textBytes("%PATH%") + zero, "before" },
        { "binary", 3, { 1, 2, 3 }, "before" },
        { "text list", 7, textBytes("a") + zero + textBytes("b") + zero + zero, "before" },
    };
}

TEST(MakeKeyVal, TurnsTheBytesIntoTextByType)
{
    for (const KeyValCase& c : keyValCases()) {
        std::string keyVal = "before";
        // The buffer has the size of the one in GetKeyValue, so no case may hold more than 1024
        // bytes. The real length goes in separately, and the zeros behind the data must not affect
        // the result.
        std::vector<std::uint8_t> buffer(1024, 0);
        std::copy(c.data.begin(), c.data.end(), buffer.begin());
        korvanel::MakeKeyVal(c.type, buffer.data(), std::int32_t(c.data.size()), keyVal);
        EXPECT_EQ(keyVal, c.expected) << c.what;
    }
}

TEST(VersionText, WritesEachNumberWithTheDigitsItHas)
{
    EXPECT_EQ(korvanel::VersionText(1, 0, 0), "Version 1.0.0");
    EXPECT_EQ(korvanel::VersionText(2, 10, 3), "Version 2.10.3");
    // 32767 is the largest value a signed 16-bit number can hold.
    EXPECT_EQ(korvanel::VersionText(0, 9999, 32767), "Version 0.9999.32767");
}

const char* const sectionKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvanel\\Test]\r\n";

struct LookupCase {
    const char* what;
    std::string lines;     // below the registry's header
    std::int16_t result;
    std::string keyVal;    // KeyVal comes in as "before"
};

std::string hexBytes(std::size_t count, const char* byte)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += (i ? "," : "");
        out += byte;
        if (i % 25 == 24 && i + 1 < count)
            out += ",\\\r\n  ";
    }
    return out;
}

std::vector<LookupCase> lookupCases()
{
    using namespace std::string_literals;
    const std::string key = sectionKey;
    // The result tells only whether the value was read: types without a text form give -1 and
    // leave "before". The limit is 1024 bytes with the closing zero, so 1023 letters pass, while
    // 1024 letters make 1025 bytes and give 0 and an empty text.
    return {
        { "no key", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n\"Name\"=\"x\"\r\n", 0, "" },
        { "key without the value", key + "\"Other\"=\"x\"\r\n", 0, "" },
        { "text", key + "\"Name\"=\"C:\\\\Tools\\\\msinfo32.exe\"\r\n", -1, "C:\\Tools\\msinfo32.exe" },
        { "names compare without case", key + "\"NAME\"=\"found\"\r\n", -1, "found" },
        { "empty text", key + "\"Name\"=\"\"\r\n", -1, "" },
        // The dword's last byte is 0 and is cut like a text's zero.
        { "dword", key + "\"Name\"=dword:0000002a\r\n", -1, "&h00002A" },
        { "dword without a zero byte at the top", key + "\"Name\"=dword:1000002a\r\n", -1, "&h1000002A" },
        { "text as hex(1) with two zeros", key + "\"Name\"=hex(1):41,00,00\r\n", -1, "A\0"s },
        { "expandable text", key + "\"Name\"=hex(2):25,00\r\n", -1, "before" },
        { "binary", key + "\"Name\"=hex:01,02,03\r\n", -1, "before" },
        { "text list", key + "\"Name\"=hex(7):41,00,00\r\n", -1, "before" },
        { "text of 1024 bytes with its zero", key + "\"Name\"=\"" + std::string(1023, 'z') + "\"\r\n", -1, std::string(1023, 'z') },
        { "1024 bytes of hex(1)", key + "\"Name\"=hex(1):" + hexBytes(1024, "41") + "\r\n", -1, std::string(1024, 'A') },
        { "text of 1025 bytes", key + "\"Name\"=\"" + std::string(1024, 'z') + "\"\r\n", 0, "" },
        { "binary of 1025 bytes", key + "\"Name\"=hex:" + hexBytes(1025, "07") + "\r\n", 0, "" },
    };
}

// The handle that the next open gets: the lowest free one, so a key left open shows.
std::int32_t nextHandle()
{
    std::int32_t handle = 0;
    // An empty key name opens the root itself, which works whatever keys the registry file holds.
    EXPECT_EQ(kv::RegOpenKeyExA(kv::HKEY_LOCAL_MACHINE, "", 0, kv::KEY_READ, handle), kv::ERROR_SUCCESS);
    // Closing it at once frees the number again, so asking does not change the next answer.
    kv::RegCloseKey(handle);
    return handle;
}

TEST_F(AboutTest, GetKeyValueReadsOneValueAsTextAndLeavesNoKeyOpen)
{
    const std::int32_t free = nextHandle();
    // A failed open would leave the handle at 0, and comparing 0 with 0 later would prove nothing.
    ASSERT_NE(free, 0);
    for (const LookupCase& c : lookupCases()) {
        writeRegistry(c.lines);
        std::int32_t root = kv::HKEY_LOCAL_MACHINE;
        // These are set anew in each turn, since GetKeyValue takes them by reference and the text
        // of one case must not reach the next.
        std::string key = "SOFTWARE\\Korvanel\\Test", value = "Name", keyVal = "before";
        EXPECT_EQ(dialog().GetKeyValue(root, key, value, keyVal), c.result) << c.what;
        EXPECT_EQ(keyVal, c.keyVal) << c.what;
        // The caller's other arguments stay as they were.
        EXPECT_EQ(root, kv::HKEY_LOCAL_MACHINE);
        EXPECT_EQ(key, "SOFTWARE\\Korvanel\\Test");
        EXPECT_EQ(value, "Name");
        // A key left open by either outcome would hold the lowest number, and the next open would
        // get a different one.
        EXPECT_EQ(nextHandle(), free) << c.what;
    }
}

TEST_F(AboutTest, GetKeyValueFindsNothingWithoutARegistryFile)
{
    // Here the file itself is absent, unlike the case "no key", where it exists without the entry.
    // The answer must be the same: 0 and an emptied text.
    kv::services().registryFile = path("missing.reg");
    std::int32_t root = kv::HKEY_LOCAL_MACHINE;
    std::string key = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", value = "PATH", keyVal = "before";
    EXPECT_EQ(dialog().GetKeyValue(root, key, value, keyVal), 0);
    EXPECT_EQ(keyVal, "");
}

} // namespace
