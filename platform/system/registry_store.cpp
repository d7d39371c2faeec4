// SPDX-License-Identifier: MIT
#include "registry_store.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sys/stat.h>

namespace kv::registry {

namespace {

// Turns an exported registry text file into a map of keys and values in memory, and serves it
// through numbered handles. Loading runs from fromFile through fromText and decodeText to
// RegistryParser, which walks the lines and fills the store. Key paths and value names are folded
// to ASCII lower case both when stored and when looked up, so the two sides must keep using the
// same fold. openKey puts a shared pointer to one key's values into a mutex-guarded table;
// queryValue and closeKey work from that table alone, with a handle that openKey gave.
std::string fold(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Gives the answer that comparing two fold() results would give, without building either string.
// Bytes outside A to Z compare as they are, so accented letters in different case stay different.
bool equalsFolded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool startsWithFolded(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsFolded(text.substr(0, prefix.size()), prefix);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimLeft(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view trimRight(std::string_view s)
{
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view trim(std::string_view s) { return trimRight(trimLeft(s)); }

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// 1 to 8 hex digits, nothing else.
bool parseHex32(std::string_view digits, std::uint32_t& out)
{
    // Eight digits fill 32 bits exactly, so the shift below cannot push a digit out. After a
    // failure, out may hold part of a number and must not be used.
    if (digits.empty() || digits.size() > 8)
        return false;
    out = 0;
    for (char c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return false;
        out = (out << 4) | static_cast<std::uint32_t>(d);
    }
    return true;
}

// Nothing but blanks, or a comment, after a value.
bool onlyTrailer(std::string_view rest)
{
    rest = trimLeft(rest);
    return rest.empty() || rest.front() == ';';
}

void appendUtf8(std::string& out, std::uint32_t cp)
{
    // The size of cp picks the length. U+00E9 is below 0x800 and gives 0xC3 0xA9, since 0xE9 >> 6
    // is 3 and 0xE9 & 0x3F is 0x29.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Unpaired surrogates become U+FFFD; an odd last byte is dropped.
std::string decodeUtf16(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<std::uint8_t>(bytes[i]);
        const auto b = static_cast<std::uint8_t>(bytes[i + 1]);
        return bigEndian ? static_cast<std::uint32_t>((a << 8) | b) : static_cast<std::uint32_t>((b << 8) | a);
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const std::uint32_t u = unit(i);
        // A pair needs four bytes, and i + 3 is the last of them, so the second unit is read only
        // when it is whole.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200,
                // which is U+1F600. The extra step of 2 below skips the low half.
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // Only the unpaired unit is replaced; the one after it is decoded on its own in the next
        // round.
        appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    return out;
}

bool isValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<std::uint8_t>(s[i]);
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes would be
        // read.
        if (i + len > s.size())
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<std::uint8_t>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Smallest code point for each sequence length, which refuses overlong forms: C0 80
        // decodes to 0 in two bytes, below the 0x80 that two bytes must reach.
        static constexpr std::uint32_t kMinimum[5] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (cp < kMinimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// Version 5 files are UTF-16LE with a byte order mark; REGEDIT4 files are in the 8-bit code
// page, which here is UTF-8, but older files in Latin-1 still turn up, so bytes that are not
// UTF-8 are read as Latin-1.
std::string decodeText(std::string_view bytes)
{
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    // Byte order marks are tested before anything is guessed from the content. Without one, a
    // nonzero byte followed by zero is taken as an ASCII character in UTF-16LE, which fits the
    // header that a file has to start with.
    if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE)
        return decodeUtf16(bytes.substr(2), false);
    if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF)
        return decodeUtf16(bytes.substr(2), true);
    if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
        bytes.remove_prefix(3);
    else if (bytes.size() >= 2 && at(0) != 0 && at(1) == 0)
        return decodeUtf16(bytes, false); // UTF-16LE that lost its mark
    if (isValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    // A Latin-1 byte has the same number as its code point, so it can be encoded directly; it
    // grows to two bytes at most, which the reserve above allows for.
    for (char c : bytes)
        appendUtf8(out, static_cast<std::uint8_t>(c));
    return out;
}

// Walks a text line by line, ending lines at LF and dropping one CR before it. The lines are views
// into the text, which must outlive them. peek leaves the position alone, so a caller can decide
// whether a line belongs to it before taking it with next.
class LineReader {
public:
    explicit LineReader(std::string_view text)
        : m_text(text)
    {
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    std::string_view peek() const
    {
        std::size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos)
            end = m_text.size();
        std::string_view line = m_text.substr(m_pos, end - m_pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    }
    std::string_view next()
    {
        const std::string_view line = peek();
        const std::size_t end = m_text.find('\n', m_pos);
        m_pos = end == std::string_view::npos ? m_text.size() : end + 1;
        return line;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

// A quoted text starting at s[pos]; \" and \\ are escapes, any other backslash stays.
bool parseQuoted(std::string_view s, std::size_t& pos, std::string& out)
{
    if (pos >= s.size() || s[pos] != '"')
        return false;
    ++pos;
    while (pos < s.size()) {
        const char c = s[pos];
        // In the file, "C:\\a\b" reads as C:\a\b: the doubled backslash shrinks to one, and the
        // single one before b is kept.
        if (c == '\\' && pos + 1 < s.size() && (s[pos + 1] == '"' || s[pos + 1] == '\\')) {
            out += s[pos + 1];
            pos += 2;
        } else if (c == '"') {
            ++pos;
            return true;
        } else {
            out += c;
            ++pos;
        }
    }
    // The closing quote is missing. pos and out have already changed, so the caller has to give up
    // the whole line.
    return false;
}

} // namespace

// Fills one store from decoded text in a single pass, writing to the store's private map as its
// friend. The only state carried from line to line is the key that value lines go into.
class RegistryParser {
public:
    explicit RegistryParser(RegistryStore& store)
        : m_store(store)
    {
    }

    void parse(std::string_view text)
    {
        LineReader lines(text);
        while (!lines.atEnd() && trim(lines.peek()).empty())
            lines.next();
        if (lines.atEnd())
            return;
        const std::string_view header = trim(lines.next());
        // The first line that is not blank must be exactly one of these headers, apart from case
        // and outer blanks; otherwise the store keeps just its root key.
        if (!equalsFolded(header, "REGEDIT4") && !equalsFolded(header, "Windows Registry Editor Version 5.00"))
            return;

        while (!lines.atEnd()) {
            const std::string_view line = trimLeft(lines.next());
            if (line.empty() || line.front() == ';')
                continue;
            // A null result replaces the previous section too, so values under a refused section
            // do not land in the key before it.
            if (line.front() == '[')
                m_current = openSection(line);
            else if (line.front() == '"' || line.front() == '@')
                parseValue(line, lines);
            // Anything else cannot be read and is passed over.
        }
    }

private:
    std::shared_ptr<RegistryStore::ValueMap> openSection(std::string_view line)
    {
        // The last bracket closes the section, so a key name may itself contain one.
        const std::size_t close = line.rfind(']');
        if (close == std::string_view::npos)
            return nullptr;
        std::string_view inner = line.substr(1, close - 1);
        if (!inner.empty() && inner.front() == '-')
            return nullptr;
        const std::size_t slash = inner.find('\\');
        const std::string_view root = inner.substr(0, slash);
        if (!equalsFolded(root, "HKEY_LOCAL_MACHINE") && !equalsFolded(root, "HKLM"))
            return nullptr;
        std::string_view path = slash == std::string_view::npos ? std::string_view() : inner.substr(slash + 1);
        // A path written with a closing backslash names the same key as one without.
        while (!path.empty() && path.back() == '\\')
            path.remove_suffix(1);
        return ensureKey(fold(path));
    }

    // A key implies its parents, as in the real registry.
    std::shared_ptr<RegistryStore::ValueMap> ensureKey(const std::string& path)
    {
        // For software\vendor\app this adds software and software\vendor. try_emplace leaves a
        // parent that already exists, and its values, untouched.
        for (std::size_t p = path.find('\\'); p != std::string::npos; p = path.find('\\', p + 1))
            m_store.m_keys.try_emplace(path.substr(0, p), std::make_shared<RegistryStore::ValueMap>());
        // A section that appears twice gets the same map again, so its values merge and a later
        // one replaces an earlier one of the same name. The null placeholder saves making a map
        // when the key exists.
        auto [it, inserted] = m_store.m_keys.try_emplace(path, nullptr);
        if (inserted)
            it->second = std::make_shared<RegistryStore::ValueMap>();
        return it->second;
    }

    // Splits a line into name, equals sign and data, and lets the first characters of the data
    // pick the parser. The data are parsed even when no key is current, because a hex list must
    // still take its continuation lines; the result is then dropped.
    void parseValue(std::string_view line, LineReader& lines)
    {
        std::string name;
        std::size_t pos = 0;
        // The sign @ stands for the key's default value, which is stored under the empty name.
        if (line.front() == '@')
            pos = 1;
        else if (!parseQuoted(line, pos, name))
            return;
        const std::string_view afterName = trimLeft(line.substr(pos));
        if (afterName.empty() || afterName.front() != '=')
            return;
        const std::string_view data = trimLeft(afterName.substr(1));

        RegistryStore::Value value;
        bool ok = false;
        if (!data.empty() && data.front() == '"') {
            ok = parseText(data, value);
        } else if (startsWithFolded(data, "dword:")) {
            ok = parseDword(data.substr(6), value);
        } else if (startsWithFolded(data, "hex")) {
            ok = parseHex(data.substr(3), lines, value);
        }
        // "-" (delete the value) and anything unknown are passed over.
        if (ok && m_current)
            (*m_current)[fold(name)] = std::move(value);
    }

    // A value of exactly kMaxValueBytes is still kept; one byte more marks it as too long and
    // empties it.
    static void capValue(RegistryStore::Value& value)
    {
        if (value.data.size() > RegistryStore::kMaxValueBytes) {
            value.tooLong = true;
            value.data = {};
        }
    }

    static bool parseText(std::string_view data, RegistryStore::Value& value)
    {
        std::string text;
        std::size_t pos = 0;
        if (!parseQuoted(data, pos, text) || !onlyTrailer(data.substr(pos)))
            return false;
        value.type = 1;
        // The zero byte counts towards the cap, so the longest text kept is kMaxValueBytes - 1
        // bytes. A longer one still succeeds here, so that a query can tell it from a missing
        // value.
        if (text.size() + 1 > RegistryStore::kMaxValueBytes) {
            value.tooLong = true;
            return true;
        }
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
        return true;
    }

    static bool parseDword(std::string_view data, RegistryStore::Value& value)
    {
        std::size_t end = 0;
        // Stops at the first character that is not a hex digit; what follows must then be blank or
        // a comment. An empty run or more than eight digits is refused by parseHex32.
        while (end < data.size() && hexDigit(data[end]) >= 0)
            ++end;
        std::uint32_t number = 0;
        if (!parseHex32(data.substr(0, end), number) || !onlyTrailer(data.substr(end)))
            return false;
        value.type = 4;
        // Lowest byte first, whatever the byte order of the machine: dword:00000102 is stored as
        // 02 01 00 00.
        for (int i = 0; i < 4; ++i)
            value.data.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
        return true;
    }

    // "hex:" or "hex(N):" then comma-separated bytes; a trailing backslash continues the list
    // on the next line. Continuation lines are consumed even when the list turns out broken.
    static bool parseHex(std::string_view data, LineReader& lines, RegistryStore::Value& value)
    {
        // Errors only clear ok and do not return, so the loop below still moves the reader past
        // the whole list. A plain hex: keeps type 3, while hex(7): sets type 7.
        bool ok = true;
        value.type = 3;
        if (!data.empty() && data.front() == '(') {
            const std::size_t close = data.find(')');
            std::uint32_t type = 0;
            if (close == std::string_view::npos || !parseHex32(data.substr(1, close - 1), type))
                ok = false;
            else
                value.type = static_cast<std::int32_t>(type);
            data = close == std::string_view::npos ? std::string_view() : data.substr(close + 1);
        }
        if (data.empty() || data.front() != ':')
            ok = false;
        else
            data.remove_prefix(1);

        for (;;) {
            data = trimRight(data);
            const bool more = !data.empty() && data.back() == '\\';
            if (more)
                data.remove_suffix(1);
            if (ok)
                ok = parseHexBytes(data, value);
            if (!more || lines.atEnd())
                break;
            // A line that starts something else is not a continuation: the list ends here.
            const std::string_view next = trimLeft(lines.peek());
            if (next.empty() || next.front() == '[' || next.front() == '"' || next.front() == '@'
                || next.front() == ';')
                break;
            data = trimLeft(lines.next());
        }
        return ok;
    }

    static bool parseHexBytes(std::string_view list, RegistryStore::Value& value)
    {
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            const std::string_view token = trim(list.substr(0, comma));
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            if (token.empty())
                continue; // a trailing comma before the line break
            std::uint32_t byte = 0;
            // One or two digits always fit a byte, so the cast below loses nothing.
            if (token.size() > 2 || !parseHex32(token, byte))
                return false;
            // Once over the cap, items are still checked but no longer stored. Without this test
            // the emptied data would start to fill again from the middle of the list.
            if (value.tooLong)
                continue;
            value.data.push_back(static_cast<std::uint8_t>(byte));
            capValue(value);
        }
        return true;
    }

    RegistryStore& m_store;
    // Null before the first section and under a refused one; values read then are dropped.
    std::shared_ptr<RegistryStore::ValueMap> m_current;
};

RegistryStore::RegistryStore()
{
    // The root key exists even in an empty store, so opening it with an empty subkey succeeds
    // without any file.
    m_keys.emplace(std::string(), std::make_shared<ValueMap>());
}

RegistryStore RegistryStore::fromText(std::string_view bytes)
{
    RegistryStore store;
    if (bytes.size() > kMaxInputBytes)
        return store;
    // The parser works on views into this string, so it has to live until parse returns; the store
    // itself keeps copies.
    const std::string text = decodeText(bytes);
    RegistryParser(store).parse(text);
    return store;
}

RegistryStore RegistryStore::fromFile(const std::string& path)
{
    struct stat info {};
    // A path with a zero byte inside is refused because stat would see only the part before it.
    // Asking for a regular file keeps folders, pipes and devices out, and the size is checked
    // before any memory is taken for the content.
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)
        || static_cast<std::uint64_t>(info.st_size) > kMaxInputBytes)
        return RegistryStore();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return RegistryStore();
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad())
        return RegistryStore();
    bytes.resize(static_cast<std::size_t>(in.gcount())); // the file may have shrunk meanwhile
    return fromText(bytes);
}

// Shares the map instead of copying it, which lets an open handle keep its values when the store
// is replaced.
std::shared_ptr<const RegistryStore::ValueMap> RegistryStore::values(std::string_view keyPath) const
{
    const auto it = m_keys.find(fold(keyPath));
    if (it == m_keys.end())
        return nullptr;
    return it->second;
}

bool RegistryStore::hasKey(std::string_view keyPath) const { return m_keys.find(fold(keyPath)) != m_keys.end(); }

// The pointer leads into the key's own map, so it is good only while that map lives and the entry
// stays in it. Null stands for a missing key as well as a missing value.
const RegistryStore::Value* RegistryStore::find(std::string_view keyPath, std::string_view valueName) const
{
    const auto key = m_keys.find(fold(keyPath));
    if (key == m_keys.end())
        return nullptr;
    const auto value = key->second->find(fold(valueName));
    return value == key->second->end() ? nullptr : &value->second;
}

namespace {

// Leaked on purpose: handles may still be closed from static destructors at exit.
struct HandleTable {
    static constexpr std::size_t kMaxOpen = 1u << 16;
    std::mutex mutex;
    std::map<std::int32_t, std::shared_ptr<const RegistryStore::ValueMap>> open;
};

HandleTable& handles()
{
    static auto* table = new HandleTable;
    return *table;
}

// Returns a shared pointer of its own, so the caller can read the values after the lock is
// released, even if another thread closes the handle meanwhile.
std::shared_ptr<const RegistryStore::ValueMap> lookUp(std::int32_t handle)
{
    HandleTable& table = handles();
    const std::lock_guard lock(table.mutex);
    const auto it = table.open.find(handle);
    return it == table.open.end() ? nullptr : it->second;
}

} // namespace

std::int32_t openKey(const RegistryStore& store, std::int32_t root, const std::string& subKey, std::int32_t& handle)
{
    // Set first, so that every failure below leaves the null handle.
    handle = 0;
    if (root != kHkeyLocalMachine) {
        const auto bits = static_cast<std::uint32_t>(root);
        // The cast to unsigned lets the predefined roots compare as one range: 0x80000001 gives 2,
        // while a root of 5 gives 6. An open handle is not accepted as a root either.
        const bool predefined = bits >= 0x80000000u && bits <= 0x80000006u;
        return predefined ? kErrorFileNotFound : kErrorInvalidHandle;
    }
    auto values = store.values(subKey);
    if (!values)
        return kErrorFileNotFound;

    HandleTable& table = handles();
    const std::lock_guard lock(table.mutex);
    if (table.open.size() >= HandleTable::kMaxOpen)
        return kErrorNoSystemResources;
    // The lowest free number, so handles stay small.
    std::int32_t next = 1;
    // The map is ordered by number, so the first gap ends the walk: with 1, 2 and 4 open, next
    // becomes 3. Counting starts at 1, so 0 is never handed out. A closed number can come back for
    // another key, so callers must forget it after closing.
    for (const auto& entry : table.open) {
        if (entry.first != next)
            break;
        ++next;
    }
    table.open.emplace(next, std::move(values));
    handle = next;
    return kErrorSuccess;
}

std::int32_t queryValue(std::int32_t handle, const std::string& name, std::int32_t& type, std::uint8_t* data,
    std::int32_t& size)
{
    // Holding this pointer keeps value valid until the copy below is done, without holding the
    // table's lock.
    const auto values = lookUp(handle);
    if (!values)
        return kErrorInvalidHandle;
    const auto it = values->find(fold(name));
    if (it == values->end())
        return kErrorFileNotFound;
    const RegistryStore::Value& value = it->second;
    type = value.type;
    // The length was not kept, so even a call that only asks for the size fails here, with type
    // set and size left as it was.
    if (value.tooLong)
        return kErrorMoreData;
    const auto needed = static_cast<std::int32_t>(value.data.size());
    if (data == nullptr) {
        size = needed;
        return kErrorSuccess;
    }
    // Nothing is copied in part. A caller can take the size set here, provide that much room and
    // ask again; a negative size also ends here.
    if (needed > size) {
        size = needed;
        return kErrorMoreData;
    }
    std::copy(value.data.begin(), value.data.end(), data);
    size = needed;
    return kErrorSuccess;
}

std::int32_t closeKey(std::int32_t handle)
{
    HandleTable& table = handles();
    const std::lock_guard lock(table.mutex);
    // Removes only the table's share of the values; a query already running on another thread
    // keeps its own until it ends.
    return table.open.erase(handle) != 0 ? kErrorSuccess : kErrorInvalidHandle;
}

std::string defaultRegistryPath()
{
    // Read at each call, so a changed variable counts from the next call on.
    const char* env = std::getenv("KORVANEL_REGISTRY");
    if (env != nullptr && *env != '\0')
        return env;
    return KORVANEL_DEFAULT_REGISTRY;
}

} // namespace kv::registry
