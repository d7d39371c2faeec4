// SPDX-License-Identifier: MIT
// File search, as the system's Dir.
#include "file_search.h"
#include "host_path.h"
#include "kv/system.h"

#include <dirent.h>
#include <string_view>
#include <sys/stat.h>

namespace kv {

namespace launch {

namespace {

// The next character of a UTF-8 name, so that ? stands for one character, not one byte.
std::size_t nextCharacter(std::string_view text, std::size_t i)
{
    // Skips UTF-8 continuation bytes (10xxxxxx): from the start of a two-byte letter, i moves by
    // 2.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

// Matches greedily and goes back only to the latest *, letting it take one more character after
// each mismatch. With "a*b" and "acab", the star first takes nothing, then "c", then "ca", after
// which b matches and both texts are used up.
bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starPattern = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n = nextCharacter(name, n);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starPattern != std::string_view::npos) {
            p = starPattern;
            starName = nextCharacter(name, starName);
            n = starName;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "a*" accepts "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool hasWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

bool accepts(const struct stat& info, int attributes)
{
    if (S_ISREG(info.st_mode))
        return true;
    // Devices, sockets and pipes are refused whatever the attributes say.
    return S_ISDIR(info.st_mode) && (attributes & kAttributeDirectory) != 0;
}

bool nameAllowed(std::string_view name, int attributes)
{
    // name must not be empty, as front() needs a character; findFirst turns an empty name part
    // into "*" first.
    if (name == "." || name == "..")
        return false;
    return name.front() != '.' || (attributes & kAttributeHidden) != 0;
}

} // namespace

std::string findFirst(const std::string& pattern, int attributes)
{
    const std::string text = hostPath(pattern);
    // A NUL inside the text would cut the path short in the C calls below.
    if (text.empty() || text.find('\0') != std::string::npos)
        return {};
    const std::size_t slash = text.rfind('/');
    // The folder keeps its trailing separator, so "/NAME" searches the root folder.
    const std::string folder = slash == std::string::npos ? std::string(".") : text.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    if (name.empty())
        name = "*";

    // A plain name needs one stat and no folder scan; the answer is still the bare name.
    if (!hasWildcards(name)) {
        if (!nameAllowed(name, attributes))
            return {};
        struct stat info {};
        const std::string full = slash == std::string::npos ? name : folder + name;
        return ::stat(full.c_str(), &info) == 0 && accepts(info, attributes) ? name : std::string();
    }

    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return {};
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view entryName(entry->d_name);
        if (!nameAllowed(entryName, attributes) || !wildcardMatch(name, entryName))
            continue;
        // Keeps the smallest name whatever order readdir gives, and spares the stat for names that
        // could not win.
        if (!best.empty() && entryName >= best)
            continue;
        struct stat info {};
        // Looks the name up relative to the open folder. An entry that has vanished or is a broken
        // link fails here and is passed over.
        if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && accepts(info, attributes))
            best = entryName;
    }
    ::closedir(dir);
    return best;
}

} // namespace launch

std::string Dir(const std::string& pattern, std::int32_t attributes) { return launch::findFirst(pattern, attributes); }

} // namespace kv
