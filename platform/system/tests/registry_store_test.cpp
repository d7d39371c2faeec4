// SPDX-License-Identifier: MIT
#include "registry_store.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <unistd.h>

namespace kv::registry {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds registry export texts and files to RegistryStore and reads them back, either directly with
// find() and hasKey() or through openKey, queryValue and closeKey. Most value checks go through
// lookUp(), which makes one complete open, query and close and also checks the handle and buffer
// rules on the way. A table of ValueCase rows covers the syntax; separate tests cover encodings,
// size limits, unusable files, the default path, handle lifetime and damaged input.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// One open, query and close, as the About dialog makes them.
struct Lookup {
    // The results start at -1, which no test expects, so a step that was not reached cannot pass
    // for a success of 0.
    std::int32_t openResult = -1;
    std::int32_t queryResult = -1;
    std::int32_t type = -1;
    Bytes data;
};

// Looks under HKEY_LOCAL_MACHINE only. The default buffer of 1024 bytes is the limit that
// BufferLimitOf1024Bytes probes from both sides.
Lookup lookUp(const RegistryStore& store, const std::string& key, const std::string& name,
    std::int32_t bufferSize = 1024)
{
    Lookup result;
    std::int32_t handle = -1;
    result.openResult = openKey(store, kHkeyLocalMachine, key, handle);
    // A failed open must also overwrite the caller's handle with 0, and 0 must not be closable.
    if (result.openResult != kErrorSuccess) {
        EXPECT_EQ(handle, 0);
        EXPECT_EQ(closeKey(handle), kErrorInvalidHandle);
        return result;
    }
    EXPECT_GT(handle, 0);
    // Zero-filled, so that the check below can tell an untouched buffer from a partly written one.
    Bytes buffer(static_cast<std::size_t>(bufferSize), 0);
    // Goes in as the room available and comes back as the number of bytes the value has.
    std::int32_t size = bufferSize;
    result.queryResult = queryValue(handle, name, result.type, buffer.data(), size);
    if (result.queryResult == kErrorSuccess) {
        EXPECT_GE(size, 0);
        EXPECT_LE(size, bufferSize);
        // Keeps just the bytes reported, so a wrong size shows up as wrong data.
        result.data.assign(buffer.begin(), buffer.begin() + size);
    } else if (result.queryResult == kErrorMoreData) {
        EXPECT_EQ(buffer, Bytes(buffer.size(), 0)) << "nothing is copied when the data do not fit";
    }
    // Reached after failed queries as well, so no lookup leaves a handle open for the tests that
    // follow.
    EXPECT_EQ(closeKey(handle), kErrorSuccess);
    return result;
}

const std::string kMsinfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";

// One row of the syntax table. The fields after a result other than kErrorSuccess are not
// compared, so such rows fill them with 0 and {}.
struct ValueCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* label;
    std::string body; // the file after its REGEDIT4 line
    std::string key;
    std::string name;
    std::int32_t openResult;
    std::int32_t queryResult;
    std::int32_t type;
    // Exactly what the query copies out, including the zero that ends a text.
    Bytes data;
};

// GoogleTest prints the parameter with this; without it a failure would show the raw bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const ValueCase& c) { return out << c.label; }

// Ends in a newline, so value lines can be appended directly.
const std::string kSection = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\n";

// Every one of these names PATH and none can be read.
const std::string kBrokenLines = "\"PATH\"=\"unterminated\n\"PATH\"=dword:zz\n\"PATH\"=dword:\n"
                                 "\"PATH\"=hex:1,2,zzz\n\"PATH\"=hex:01 02\n\"PATH\"=hex(q):00\n\"PATH\"=hex(2:00\n"
                                 "\"PATH\"=hex(123456789):00\n\"PATH\"=hexa:00\n\"PATH\"=\"a\" junk\n"
                                 "\"PATH\"=text\nnot a line\n\"PATH\"\n\"PATH\n=\"x\"\n";

class RegistryValueTest : public ::testing::TestWithParam<ValueCase> { };

TEST_P(RegistryValueTest, ReadsAsTheSystemWould)
{
    const ValueCase& c = GetParam();
    const RegistryStore store = RegistryStore::fromText("REGEDIT4\n\n" + c.body);
    const Lookup got = lookUp(store, c.key, c.name);
    ASSERT_EQ(got.openResult, c.openResult);
    // Without an open key there is no query to compare.
    if (c.openResult != kErrorSuccess)
        return;
    ASSERT_EQ(got.queryResult, c.queryResult);
    if (c.queryResult != kErrorSuccess)
        return;
    EXPECT_EQ(got.type, c.type);
    EXPECT_EQ(got.data, c.data);
}

// Numbers are stored low byte first: dword:ABCDEF is filled up to 00ABCDEF and read as EF CD AB
// 00. The number in hex(...) is the type, itself in hex, so hex(b) gives type 11. A line that
// cannot be parsed leaves earlier values alone: nine dword digits store nothing, hence
// kErrorFileNotFound, while "ok" survives all of kBrokenLines. A broken section line does end the
// section before it, so "after" is dropped and "before" stays. In TextEscapes the length 23 is 22
// characters plus the zero.
INSTANTIATE_TEST_SUITE_P(Values, RegistryValueTest,
    ::testing::Values(
        ValueCase { "NoKey", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n\"PATH\"=\"x\"\n", kMsinfoKey, "PATH",
            kErrorFileNotFound, 0, 0, {} },
        ValueCase { "KeyWithoutTheValue", kSection + "\"Other\"=\"x\"\n", kMsinfoKey, "PATH", kErrorSuccess,
            kErrorFileNotFound, 0, {} },
        ValueCase { "TextGetsItsZero", kSection + "\"PATH\"=\"abc\"\n", kMsinfoKey, "PATH", 0, 0, 1,
            { 'a', 'b', 'c', 0 } },
        ValueCase { "EmptyTextIsOneZero", kSection + "\"PATH\"=\"\"\n", kMsinfoKey, "PATH", 0, 0, 1, { 0 } },
        ValueCase { "TextEscapes", kSection + R"("PATH"="C:\\Program Files\\a \"b\"")" + "\n", kMsinfoKey,
            "PATH", 0, 0, 1, bytesOf(std::string_view("C:\\Program Files\\a \"b\"\0", 23)) },
        ValueCase { "UnknownEscapeStays", kSection + R"("PATH"="a\nb")" + "\n", kMsinfoKey, "PATH", 0, 0, 1,
            { 'a', '\\', 'n', 'b', 0 } },
        ValueCase { "Utf8Text", kSection + "\"PATH\"=\"\xC3\xA9\"\n", kMsinfoKey, "PATH", 0, 0, 1,
            { 0xC3, 0xA9, 0 } },
        ValueCase { "Dword", kSection + "\"PATH\"=dword:0000002a\n", kMsinfoKey, "PATH", 0, 0, 4,
            { 0x2A, 0, 0, 0 } },
        ValueCase { "DwordUpperCaseShort", kSection + "\"PATH\"=DWORD:ABCDEF\n", kMsinfoKey, "PATH", 0, 0, 4,
            { 0xEF, 0xCD, 0xAB, 0 } },
        ValueCase { "DwordTooManyDigits", kSection + "\"PATH\"=dword:000000001\n", kMsinfoKey, "PATH", 0,
            kErrorFileNotFound, 0, {} },
        ValueCase { "Binary", kSection + "\"PATH\"=hex:01,02,ff\n", kMsinfoKey, "PATH", 0, 0, 3,
            { 1, 2, 0xFF } },
        ValueCase { "EmptyBinary", kSection + "\"PATH\"=hex:\n", kMsinfoKey, "PATH", 0, 0, 3, {} },
        ValueCase { "MultiString", kSection + "\"PATH\"=hex(7):61,00,62,00,00\n", kMsinfoKey, "PATH", 0, 0, 7,
            { 'a', 0, 'b', 0, 0 } },
        ValueCase { "ExpandString", kSection + "\"PATH\"=hex(2):25,41,25,00\n", kMsinfoKey, "PATH", 0, 0, 2,
            { '%', 'A', '%', 0 } },
        ValueCase { "TypeInHex", kSection + "\"PATH\"=hex(b):01,00,00,00,00,00,00,00\n", kMsinfoKey, "PATH", 0,
            0, 11, { 1, 0, 0, 0, 0, 0, 0, 0 } },
        ValueCase { "Continuation", kSection + "\"PATH\"=hex:01,02,\\\n  03,04\n", kMsinfoKey, "PATH", 0, 0, 3,
            { 1, 2, 3, 4 } },
        ValueCase { "ContinuationCrlfThreeLines",
            kSection + "\"PATH\"=hex(2):41,\\\r\n    42,\\\r\n    43,00\r\n\"Next\"=\"n\"\r\n", kMsinfoKey, "PATH",
            0, 0, 2, { 'A', 'B', 'C', 0 } },
        ValueCase { "DanglingContinuationEndsAtNextValue", kSection + "\"A\"=hex:01,\\\n\"PATH\"=\"p\"\n",
            kMsinfoKey, "PATH", 0, 0, 1, { 'p', 0 } },
        ValueCase { "CaseInsensitiveNames", kSection + "\"Path\"=\"x\"\n",
            "software\\MICROSOFT\\shared tools\\MsInfo", "pATH", 0, 0, 1, { 'x', 0 } },
        ValueCase { "DefaultValue", kSection + "@=\"def\"\n", kMsinfoKey, "", 0, 0, 1, { 'd', 'e', 'f', 0 } },
        ValueCase { "NoDefaultValue", kSection + "\"PATH\"=\"x\"\n", kMsinfoKey, "", 0, kErrorFileNotFound, 0,
            {} },
        ValueCase { "ParentKeyExists", kSection, "SOFTWARE\\Microsoft", "PATH", 0, kErrorFileNotFound, 0, {} },
        ValueCase { "RootItself", "[HKEY_LOCAL_MACHINE]\n\"R\"=\"r\"\n", "", "R", 0, 0, 1, { 'r', 0 } },
        ValueCase { "ShortRootName", "[HKLM\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\n\"PATH\"=\"s\"\n",
            kMsinfoKey, "PATH", 0, 0, 1, { 's', 0 } },
        ValueCase { "LaterValueWinsAndSectionsMerge",
            kSection + "\"PATH\"=\"old\"\n\"Keep\"=\"k\"\n[HKEY_LOCAL_MACHINE\\X]\n" + kSection
                + "\"path\"=\"new\"\n",
            kMsinfoKey, "PATH", 0, 0, 1, { 'n', 'e', 'w', 0 } },
        ValueCase { "OtherRootNotUnderLocalMachine",
            "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\n\"PATH\"=\"u\"\n", kMsinfoKey,
            "PATH", kErrorFileNotFound, 0, 0, {} },
        ValueCase { "DeletionSectionIgnored",
            "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\n\"PATH\"=\"d\"\n", kMsinfoKey,
            "PATH", kErrorFileNotFound, 0, 0, {} },
        ValueCase { "DeletedValueLineIgnored", kSection + "\"PATH\"=\"a\"\n\"PATH\"=-\n", kMsinfoKey, "PATH", 0,
            0, 1, { 'a', 0 } },
        ValueCase { "ValueBeforeAnySection", "\"PATH\"=\"x\"\n" + kSection, kMsinfoKey, "PATH", 0,
            kErrorFileNotFound, 0, {} },
        ValueCase { "CommentsAndBlanks", "; a comment\n\n" + kSection + "  ; indented comment\n\t\n\"PATH\"=\"c\"\n",
            kMsinfoKey, "PATH", 0, 0, 1, { 'c', 0 } },
        ValueCase { "BlanksAroundEquals", kSection + "\"PATH\" = \"c\"  \n", kMsinfoKey, "PATH", 0, 0, 1,
            { 'c', 0 } },
        ValueCase { "BrokenLinesStoreNothing", kSection + "\"PATH\"=\"ok\"\n" + kBrokenLines, kMsinfoKey, "PATH", 0,
            0, 1, { 'o', 'k', 0 } },
        ValueCase { "ReadingGoesOnAfterBrokenLines", kSection + kBrokenLines + "\"PATH\"=\"ok\"\n", kMsinfoKey,
            "PATH", 0, 0, 1, { 'o', 'k', 0 } },
        ValueCase { "TrailingComma", kSection + "\"PATH\"=hex:1,\n", kMsinfoKey, "PATH", 0, 0, 3, { 1 } },
        ValueCase { "BrokenSectionDropsItsValues",
            kSection + "\"PATH\"=\"before\"\n[HKEY_LOCAL_MACHINE\\Broken\n\"PATH\"=\"after\"\n", kMsinfoKey,
            "PATH", 0, 0, 1, { 'b', 'e', 'f', 'o', 'r', 'e', 0 } }),
    [](const ::testing::TestParamInfo<ValueCase>& row) { return std::string(row.param.label); });

TEST(RegistryStoreTest, HeaderIsRequired)
{
    // Blank lines before the header and blanks around it are allowed.
    for (const char* header : { "REGEDIT4", "Windows Registry Editor Version 5.00", "\n\n  REGEDIT4  " }) {
        const RegistryStore store = RegistryStore::fromText(std::string(header) + "\n" + kSection + "\"PATH\"=\"x\"\n");
        EXPECT_NE(store.find(kMsinfoKey, "PATH"), nullptr) << header;
    }
    // With no accepted header the whole text is refused, even though its section and value are
    // well formed. A header inside a comment does not count.
    for (const char* header : { "", "REGEDIT5", "Windows Registry Editor Version 4.00", "; REGEDIT4" }) {
        const RegistryStore store = RegistryStore::fromText(std::string(header) + "\n" + kSection + "\"PATH\"=\"x\"\n");
        EXPECT_FALSE(store.hasKey(kMsinfoKey)) << header;
    }
}

// Writes each code unit low byte first, so U+00E9 becomes E9 00. A character beyond U+FFFF is
// already two units in the view and needs no special care. The mark is the byte pair FF FE.
std::string utf16le(std::u16string_view text, bool mark)
{
    std::string out = mark ? std::string("\xFF\xFE") : std::string();
    for (char16_t u : text) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

TEST(RegistryStoreTest, FileEncodings)
{
    // The four backslashes are two in the file, and the reader's unescaping leaves one. U+1D11E
    // takes a surrogate pair in UTF-16, so joining the pair is tested too.
    const std::u16string v5 = u"Windows Registry Editor Version 5.00\r\n\r\n"
                              u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\r\n"
                              u"\"PATH\"=\"C:\\\\\u00e9\U0001D11E\"\r\n\"Wide\"=hex(2):41,00,00,00\r\n";
    // Text values come out as UTF-8 whatever the file used: U+00E9 is C3 A9 and U+1D11E is F0 9D
    // 84 9E, then the closing zero.
    const Bytes text = { 'C', ':', '\\', 0xC3, 0xA9, 0xF0, 0x9D, 0x84, 0x9E, 0 };
    // The Latin1 row holds a lone E9, which is not valid UTF-8, so the byte is taken as a Latin-1
    // character and becomes C3 A9.
    struct {
        const char* label;
        std::string file;
        Bytes data;
    } cases[] = {
        { "Utf16WithMark", utf16le(v5, true), text },
        { "Utf16WithoutMark", utf16le(v5, false), text },
        { "Utf8WithMark", "\xEF\xBB\xBFREGEDIT4\n" + kSection + "\"PATH\"=\"\xC3\xA9\"\n", { 0xC3, 0xA9, 0 } },
        { "Latin1", "REGEDIT4\n" + kSection + "\"PATH\"=\"caf\xE9\"\n", { 'c', 'a', 'f', 0xC3, 0xA9, 0 } },
    };
    for (const auto& c : cases) {
        const RegistryStore store = RegistryStore::fromText(c.file);
        const RegistryStore::Value* value = store.find(kMsinfoKey, "PATH");
        // Stops here on a null pointer, which the next lines would dereference.
        ASSERT_NE(value, nullptr) << c.label;
        EXPECT_EQ(value->type, 1) << c.label;
        EXPECT_EQ(value->data, c.data) << c.label;
    }
    // Hex data are kept as written, whatever the file's encoding.
    const RegistryStore store = RegistryStore::fromText(utf16le(v5, true));
    // The file spells it "Wide"; find() ignores case just as the handle functions do.
    ASSERT_NE(store.find(kMsinfoKey, "wide"), nullptr);
    EXPECT_EQ(store.find(kMsinfoKey, "wide")->data, (Bytes { 'A', 0, 0, 0 }));
}

TEST(RegistryStoreTest, BufferLimitOf1024Bytes)
{
    // The closing zero counts: 1023 characters need 1024 bytes and just fit, 1024 characters need
    // 1025 and do not.
    const std::string text = "REGEDIT4\n" + kSection + "\"Fits\"=\"" + std::string(1023, 'x') + "\"\n\"Over\"=\""
        + std::string(1024, 'y') + "\"\n";
    const RegistryStore store = RegistryStore::fromText(text);

    const Lookup fits = lookUp(store, kMsinfoKey, "Fits");
    ASSERT_EQ(fits.queryResult, kErrorSuccess);
    ASSERT_EQ(fits.data.size(), 1024u);
    EXPECT_EQ(fits.data.back(), 0);
    EXPECT_EQ(fits.data.front(), 'x');

    EXPECT_EQ(lookUp(store, kMsinfoKey, "Over").queryResult, kErrorMoreData);
    // One more byte of room is enough, so the value was stored whole and only the buffer was too
    // small.
    EXPECT_EQ(lookUp(store, kMsinfoKey, "Over", 1025).queryResult, kErrorSuccess);

    // As the system does: the needed size comes back with ERROR_MORE_DATA, and a null buffer
    // asks for the size alone.
    std::int32_t handle = 0;
    ASSERT_EQ(openKey(store, kHkeyLocalMachine, kMsinfoKey, handle), kErrorSuccess);
    std::int32_t type = 0;
    std::int32_t size = 10;
    std::uint8_t small[10] = {};
    EXPECT_EQ(queryValue(handle, "Over", type, small, size), kErrorMoreData);
    // The size variable now holds the need, 1024 characters and the zero, not the 10 that went in.
    EXPECT_EQ(size, 1025);
    // With a null buffer a size of 0 is no error: the query succeeds and reports both size and
    // type.
    size = 0;
    EXPECT_EQ(queryValue(handle, "Fits", type, nullptr, size), kErrorSuccess);
    EXPECT_EQ(size, 1024);
    EXPECT_EQ(type, 1);
    // A negative size counts as no room; it must not turn into a huge unsigned length.
    size = -5;
    EXPECT_EQ(queryValue(handle, "Fits", type, small, size), kErrorMoreData);
    EXPECT_EQ(closeKey(handle), kErrorSuccess);
}

// Values above kMaxValueBytes keep their name but lose their data, so a query can still say that
// they exist and are too long.
TEST(RegistryStoreTest, HugeValuesAreStoredAsTooLong)
{
    const std::size_t over = RegistryStore::kMaxValueBytes + 10;
    std::string hexLines;
    // Rounds up to whole lines of 16 bytes, so the binary value has at least as many bytes as the
    // limit plus 10, and the closing ff adds one.
    for (std::size_t i = 0; i < over; i += 16)
        hexLines += "  00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\\\n";
    const std::string text = "REGEDIT4\n" + kSection + "\"Text\"=\"" + std::string(over, 'z') + "\"\n\"Bin\"=hex:\\\n"
        + hexLines + "  ff\n\"PATH\"=\"after\"\n";
    const RegistryStore store = RegistryStore::fromText(text);
    for (const char* name : { "Text", "Bin" }) {
        const RegistryStore::Value* value = store.find(kMsinfoKey, name);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_TRUE(value->tooLong) << name;
        EXPECT_TRUE(value->data.empty()) << name;
        // Even a buffer of twice the size gets kErrorMoreData, because there is no data left to
        // copy.
        EXPECT_EQ(lookUp(store, kMsinfoKey, name, static_cast<std::int32_t>(2 * over)).queryResult, kErrorMoreData)
            << name;
    }
    // The reader has to find the end of both long values to see this one.
    EXPECT_EQ(lookUp(store, kMsinfoKey, "PATH").data, bytesOf(std::string_view("after\0", 6)));
}

TEST(RegistryStoreTest, OversizedInputIsEmpty)
{
    // The text ends by opening a comment, so the padding that follows changes its length and not
    // its meaning.
    std::string text = "REGEDIT4\n" + kSection + "\"PATH\"=\"x\"\n;";
    text.resize(RegistryStore::kMaxInputBytes + 1, ' ');
    EXPECT_FALSE(RegistryStore::fromText(text).hasKey(kMsinfoKey));
    // The limit itself is still accepted: one byte more gives an empty store, exactly
    // kMaxInputBytes a full one.
    text.resize(RegistryStore::kMaxInputBytes);
    EXPECT_TRUE(RegistryStore::fromText(text).hasKey(kMsinfoKey));
}

// Gives each test a temporary folder of its own for files that go through fromFile.
class RegistryFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = (std::filesystem::temp_directory_path() / "kv-registry-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        m_dir = templ;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = (m_dir / name).string();
        // Binary mode keeps line ends as given, and the unnamed stream is closed, hence flushed,
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::filesystem::path m_dir;
};

TEST_F(RegistryFileTest, ReadsAFile)
{
    const std::string path = write("r.reg", "REGEDIT4\r\n\r\n" + kSection + "\"PATH\"=\"/opt/t\"\r\n");
    const RegistryStore store = RegistryStore::fromFile(path);
    EXPECT_EQ(lookUp(store, kMsinfoKey, "PATH").data, bytesOf(std::string_view("/opt/t\0", 7)));
}

TEST_F(RegistryFileTest, UnusableFilesAreEmpty)
{
    const std::string big = write("big.reg", "REGEDIT4\n" + kSection + "\"PATH\"=\"x\"\n");
    // Growing the file puts it one byte over the limit while its start stays a valid registry
    // text, so only the size can be the reason for refusal.
    std::filesystem::resize_file(big, RegistryStore::kMaxInputBytes + 1); // sparse, cheap
    const std::string noRead = write("noread.reg", "REGEDIT4\n" + kSection);
    // Deleting a file needs rights on its folder, not on the file, so TearDown can still remove
    // it.
    std::filesystem::permissions(noRead, std::filesystem::perms::none);
    // Covers a missing file, a folder, an oversized file, an empty name and a device.
    for (const std::string& path : { (m_dir / "missing.reg").string(), m_dir.string(), big, std::string(),
             std::string("/dev/null") }) {
        const RegistryStore store = RegistryStore::fromFile(path);
        EXPECT_FALSE(store.hasKey(kMsinfoKey)) << path;
        // Even an empty store has its root key, so failure to read a file shows as missing keys
        // and not as a missing root.
        EXPECT_TRUE(store.hasKey("")) << path;
    }
    if (::geteuid() != 0) { // root reads it anyway
        EXPECT_FALSE(RegistryStore::fromFile(noRead).hasKey(kMsinfoKey));
    }
}

TEST(RegistryStoreTest, DefaultPathFollowsTheEnvironment)
{
    const char* old = std::getenv("KORVANEL_REGISTRY");
    // Copied at once, because the setenv calls below may invalidate the pointer that getenv
    // returned.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("KORVANEL_REGISTRY", "/tmp/x.reg", 1);
    EXPECT_EQ(defaultRegistryPath(), "/tmp/x.reg");
    ::setenv("KORVANEL_REGISTRY", "", 1);
    // A variable that is set but empty counts as not set.
    EXPECT_EQ(defaultRegistryPath(), KORVANEL_DEFAULT_REGISTRY);
    ::unsetenv("KORVANEL_REGISTRY");
    EXPECT_EQ(defaultRegistryPath(), KORVANEL_DEFAULT_REGISTRY);
    // If it was unset before, the unsetenv above has already restored that state.
    if (saved)
        ::setenv("KORVANEL_REGISTRY", saved->c_str(), 1);
}

TEST(RegistryHandleTest, Lifecycle)
{
    // Held by pointer so that the test can destroy the store while its handles are open.
    auto store = std::make_unique<RegistryStore>(
        RegistryStore::fromText("REGEDIT4\n" + kSection + "\"PATH\"=\"p\"\n[HKEY_LOCAL_MACHINE\\B]\n\"V\"=dword:1\n"));
    std::int32_t first = 0;
    std::int32_t second = 0;
    ASSERT_EQ(openKey(*store, kHkeyLocalMachine, kMsinfoKey, first), kErrorSuccess);
    // The section is written as "B"; opening ignores case.
    ASSERT_EQ(openKey(*store, kHkeyLocalMachine, "b", second), kErrorSuccess);
    EXPECT_NE(first, second);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);

    // A handle keeps its key readable after the store is gone.
    store.reset();
    std::int32_t type = 0;
    std::uint8_t buffer[16] = {};
    // The size is both input and output, so it has to be set again before each query.
    std::int32_t size = sizeof buffer;
    EXPECT_EQ(queryValue(first, "PATH", type, buffer, size), kErrorSuccess);
    // The letter "p" and its closing zero.
    EXPECT_EQ(size, 2);
    size = sizeof buffer;
    EXPECT_EQ(queryValue(second, "PATH", type, buffer, size), kErrorFileNotFound) << "each handle has its own key";

    EXPECT_EQ(closeKey(first), kErrorSuccess);
    // Closing twice is reported as an error and does no harm to the second handle, which is closed
    // successfully below.
    EXPECT_EQ(closeKey(first), kErrorInvalidHandle);
    size = sizeof buffer;
    EXPECT_EQ(queryValue(first, "PATH", type, buffer, size), kErrorInvalidHandle);
    EXPECT_EQ(closeKey(second), kErrorSuccess);
    // The predefined root is accepted by openKey as a starting point, but it is not itself a
    // handle to query or close.
    for (std::int32_t bad : { 0, -1, 987654, kHkeyLocalMachine }) {
        size = sizeof buffer;
        EXPECT_EQ(queryValue(bad, "PATH", type, buffer, size), kErrorInvalidHandle) << bad;
        EXPECT_EQ(closeKey(bad), kErrorInvalidHandle) << bad;
    }
}

TEST(RegistryHandleTest, OnlyLocalMachineOpens)
{
    const RegistryStore store = RegistryStore::fromText("REGEDIT4\n" + kSection);
    // A root that the system defines but this store does not serve looks like one without the key;
    // a number that is no root at all is an invalid handle.
    struct {
        std::int32_t root;
        std::int32_t result;
    } cases[] = {
        { static_cast<std::int32_t>(0x80000001u), kErrorFileNotFound }, // HKEY_CURRENT_USER
        { static_cast<std::int32_t>(0x80000000u), kErrorFileNotFound }, // HKEY_CLASSES_ROOT
        { 0, kErrorInvalidHandle },
        { 0x1234, kErrorInvalidHandle },
    };
    for (const auto& c : cases) {
        // Starts at a value that is neither 0 nor a likely handle, so the check shows that a
        // failed open writes 0.
        std::int32_t handle = 99;
        EXPECT_EQ(openKey(store, c.root, kMsinfoKey, handle), c.result) << c.root;
        EXPECT_EQ(handle, 0) << c.root;
    }
}

TEST(RegistryHandleTest, HandlesAreReused)
{
    // A store built from nothing still has a root, which the empty key name opens.
    const RegistryStore store;
    std::int32_t a = 0;
    std::int32_t b = 0;
    ASSERT_EQ(openKey(store, kHkeyLocalMachine, "", a), kErrorSuccess);
    ASSERT_EQ(closeKey(a), kErrorSuccess);
    ASSERT_EQ(openKey(store, kHkeyLocalMachine, "", b), kErrorSuccess);
    EXPECT_EQ(a, b) << "handles stay small";
    EXPECT_EQ(closeKey(b), kErrorSuccess);
}

// The main check is that reading survives damaged text without crashing; lookUp adds its own
// checks on handles, sizes and untouched buffers.
TEST(RegistryStoreTest, JunkNeverBreaksTheReader)
{
    // Holds a text, a continued hex value and a default value, so the edits can hit each of these
    // forms.
    const std::string good = "REGEDIT4\n" + kSection + "\"PATH\"=\"x\"\n\"B\"=hex(7):00,01,\\\n  02\n@=dword:1\n";
    // The fixed seed makes each run use the same 300 texts, so a failure can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        std::string text = good;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            // May equal the length: that is a valid place to insert, but there is nothing there to
            // erase or replace, hence the checks in the other two cases.
            const std::size_t at = random() % (text.size() + 1);
            switch (random() % 3) {
            case 0:
                text.insert(at, 1, static_cast<char>(random() % 256));
                break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1 + random() % 4);
                break;
            // Overwrites with a character that matters to the syntax. The 14 choices are the 13
            // written ones and the zero that ends the literal.
            default:
                if (at < text.size())
                    text[at] = "\\\"[]=@;:,\n\r\0("[random() % 14];
                break;
            }
        }
        const RegistryStore store = RegistryStore::fromText(text);
        for (const char* name : { "PATH", "B", "" }) {
            // An edit may have damaged the header or the section, so the open is allowed to fail
            // here.
            const Lookup got = lookUp(store, kMsinfoKey, name);
            if (got.queryResult == kErrorSuccess) {
                EXPECT_LE(got.data.size(), 1024u);
            }
        }
    }
    std::string binary(4096, '\0');
    for (char& c : binary)
        c = static_cast<char>(random());
    // The prefixes take the same noise past the header check and into the UTF-16 decoding. The
    // last text is a header without even a line end.
    for (const std::string& text : { binary, "REGEDIT4\n" + binary, "\xFF\xFE" + binary, std::string("REGEDIT4") }) {
        const RegistryStore store = RegistryStore::fromText(text);
        EXPECT_TRUE(store.hasKey(""));
    }
}

} // namespace
} // namespace kv::registry
