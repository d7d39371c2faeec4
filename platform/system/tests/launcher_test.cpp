// SPDX-License-Identifier: MIT
#include "file_search.h"
#include "host_path.h"
#include "launcher.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kv::launch {
namespace {

namespace fs = std::filesystem;

// Checks path translation, file search and detached program starts against real files. Each
// fixture test gets its own temporary folder, fills it through file() and script(), and has it
// deleted afterwards. A started program is observed through the marker file that its script
// touches, because the starter does not wait for it. Tests that need relative names call
// enterDir(), which changes the working folder of the whole process until TearDown puts it back.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the XXXXXX in place, so it needs this writable string and not a
        // temporary.
        std::string templ = (fs::temp_directory_path() / "kv-launch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        // Set only on success: after a failed mkdtemp the path stays empty and TearDown removes
        // nothing.
        m_dir = templ;
    }
    void TearDown() override
    {
        // Leave the folder before deleting it, or later tests would run in a working folder that
        // no longer exists.
        if (!m_oldCwd.empty())
            fs::current_path(m_oldCwd);
        // With an error_code, remove_all reports a failed cleanup here and does not throw out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    std::string path(const std::string& relative) const { return (m_dir / relative).string(); }
    void file(const std::string& relative, const std::string& text = "x", bool executable = false)
    {
        fs::create_directories(fs::path(path(relative)).parent_path());
        // The unnamed stream closes at the end of this statement. A script still open for writing
        // could not be executed.
        std::ofstream(path(relative), std::ios::binary) << text;
        // Set explicitly so that the umask plays no part: 0700 for an executable, 0600 otherwise.
        fs::permissions(path(relative), executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    }
    // A script that leaves a marker file behind when it runs.
    void script(const std::string& relative, const std::string& marker)
    {
        file(relative, "#!/bin/sh\ntouch '" + path(marker) + "'\n", true);
    }
    // Polls every 20 ms for up to 5 seconds, since startDetached returns before the script has
    // done its work.
    bool waitFor(const std::string& marker) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            if (fs::exists(path(marker)))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void enterDir()
    {
        // A non-empty m_oldCwd is also what tells TearDown to change back, so a test should call
        // this once at most.
        m_oldCwd = fs::current_path();
        fs::current_path(m_dir);
    }

    fs::path m_dir;
    fs::path m_oldCwd;
};

// The replacement is one for one: a doubled backslash becomes a doubled slash, and a drive letter
// stays as it is.
TEST(HostPathTest, BackslashesOnly)
{
    struct {
        std::string in;
        std::string out;
    } cases[] = {
        { "\\MSINFO32.EXE", "/MSINFO32.EXE" },
        { "C:\\Program Files\\\\Tool.exe", "C:/Program Files//Tool.exe" },
        { "/already/unix name", "/already/unix name" },
        { "", "" },
        { "\\\\", "//" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostPath(c.in), c.out) << c.in;
}

TEST_F(LaunchTest, FindFirst)
{
    file("tools/MSINFO32.EXE");
    file("tools/.HIDDEN.EXE");
    fs::create_directories(path("tools/TOOLDIR.EXE"));
    file("tools/b.txt");
    file("tools/a.txt");
    file("tools/[x].txt");
    // The target is relative to the link's own folder, so this one resolves to tools/MSINFO32.EXE
    // and the next one to nothing.
    fs::create_symlink("MSINFO32.EXE", path("tools/link.exe"));
    fs::create_symlink("nowhere", path("tools/dead.exe"));
    ::mkfifo(path("tools/pipe.exe").c_str(), 0600);
    // The name starts with one character of two UTF-8 bytes, which tells matching by character
    // from matching by byte.
    file("uni/\xC3\xA9.dat");
    fs::create_directories(path("hidden-only"));
    file("hidden-only/.MSINFO32.EXE");
    fs::create_directories(path("folder-only/MSINFO32.EXE"));

    const std::string tools = path("tools");
    // The result is the bare name, without its folder, and empty when nothing matches. Where
    // several match, the lowest in byte order wins: '.' (2E) comes before 'M' (4D), then '[' (5B),
    // then 'a' (61). The length 18 in the case with "junk" keeps the zero byte inside the pattern;
    // it must not cut the name down to one that exists.
    struct {
        std::string pattern;
        int attributes;
        std::string found;
    } cases[] = {
        { tools + "\\MSINFO32.EXE", 0, "MSINFO32.EXE" },
        { tools + "/MSINFO32.EXE", 0, "MSINFO32.EXE" },
        { tools + "\\\\MSINFO32.EXE", 0, "MSINFO32.EXE" },     // folder text ending in a backslash
        { tools + "\\msinfo32.exe", 0, "" },                   // case-sensitive
        { tools + "\\MSINFO32.EX?", 0, "MSINFO32.EXE" },
        { tools + "\\*.EXE", 0, "MSINFO32.EXE" },              // not the hidden file, not the folder
        { tools + "\\*.exe", 0, "link.exe" },                  // a link to a file counts; dangling and fifo do not
        { tools + "\\dead.exe", 0, "" },
        { tools + "\\pipe.exe", 0, "" },
        { tools + "\\*.txt", 0, "[x].txt" },                   // first in byte order
        { tools + "\\?.txt", 0, "a.txt" },
        { tools + "\\[x].txt", 0, "[x].txt" },                 // brackets are plain characters
        { tools + "\\[ab].txt", 0, "" },
        { tools + "\\", 0, "MSINFO32.EXE" },                   // empty name part: any file
        { tools + "\\*", 0, "MSINFO32.EXE" },
        { tools + "\\.HIDDEN.EXE", 0, "" },
        { tools + "\\.HIDDEN.EXE", kAttributeHidden, ".HIDDEN.EXE" },
        { tools + "\\*", kAttributeHidden, ".HIDDEN.EXE" },
        { tools + "\\TOOLDIR.EXE", 0, "" },
        { tools + "\\TOOLDIR.EXE", kAttributeDirectory, "TOOLDIR.EXE" },
        { tools + "\\.", kAttributeDirectory | kAttributeHidden, "" },
        { tools + "\\..", kAttributeDirectory | kAttributeHidden, "" },
        { path("uni") + "\\?.dat", 0, "\xC3\xA9.dat" },        // ? is one character, not one byte
        { path("uni") + "\\??.dat", 0, "" },
        { path("hidden-only") + "\\MSINFO32.EXE", 0, "" },
        { path("hidden-only") + "\\*", 0, "" },
        { path("folder-only") + "\\MSINFO32.EXE", 0, "" },
        { path("folder-only") + "\\*", 0, "" },
        { path("missing") + "\\MSINFO32.EXE", 0, "" },
        { path("missing") + "\\*", 0, "" },
        { tools + "\\MSINFO32.EXE\\x", 0, "" },                // a file is not a folder
        { "", 0, "" },
        { tools + std::string("\\MSINFO32.EXE\0junk", 18), 0, "" },
        { "\\kv-surely-not-in-the-root-folder.exe", 0, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(findFirst(c.pattern, c.attributes), c.found) << c.pattern << " / " << c.attributes;

    // A lone leading separator is the root folder.
    EXPECT_FALSE(findFirst("\\*", kAttributeDirectory).empty());
}

TEST_F(LaunchTest, FindFirstWithoutAFolderSearchesTheCurrentOne)
{
    file("MSINFO32.EXE");
    enterDir();
    EXPECT_EQ(findFirst("MSINFO32.EXE", 0), "MSINFO32.EXE");
    EXPECT_EQ(findFirst("*.EXE", 0), "MSINFO32.EXE");
    EXPECT_EQ(findFirst("OTHER.EXE", 0), "");
}

TEST_F(LaunchTest, StartsAPathWithBlanksWhole)
{
    script("a b/tool.sh", "ran");
    script("a", "split"); // what a start that split at the blank would run
    const std::optional<std::int64_t> pid = startDetached(path("a b/tool.sh"));
    ASSERT_TRUE(pid.has_value());
    EXPECT_GT(*pid, 0);
    EXPECT_TRUE(waitFor("ran"));
    EXPECT_FALSE(fs::exists(path("split")));
    // Detached: the program is not our child, so there is nothing for us to reap.
    errno = 0;
    // WNOHANG keeps the test from blocking should the program turn out to be a child after all.
    EXPECT_EQ(::waitpid(static_cast<pid_t>(*pid), nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(LaunchTest, EachStartIsANewProcess)
{
    script("tool.sh", "ran");
    const auto first = startDetached(path("tool.sh"));
    // The first run must have left its marker before the marker is removed; a late touch would
    // otherwise pass for the second run.
    ASSERT_TRUE(waitFor("ran"));
    fs::remove(path("ran"));
    const auto second = startDetached(path("tool.sh"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(waitFor("ran"));
}

TEST_F(LaunchTest, BareNameIsLookedForInTheCurrentFolderOnly)
{
    script("tool.sh", "ran");
    enterDir();
    EXPECT_TRUE(startDetached("tool.sh").has_value());
    EXPECT_TRUE(waitFor("ran"));
    // A shell of this name is normally on the PATH, so a start that searched there would succeed.
    EXPECT_FALSE(startDetached("sh").has_value()) << "no search of PATH";
}

TEST_F(LaunchTest, NothingStarts)
{
    // A valid script that lacks only the execute permission.
    file("plain.sh", "#!/bin/sh\ntouch '" + path("ran") + "'\n", false);
    // Executable but without a "#!" line, so the kernel refuses it; the start must not then hand
    // it to a shell, as execvp does.
    file("noformat", "this is not a program\n", true);
    fs::create_directories(path("folder"));
    script("tool.sh", "ran");
    // The whole string is the path: a trailing blank, an argument, quotes or a zero byte each make
    // it name a file that is not there, though tool.sh itself would run.
    const std::string cases[] = {
        "",
        path("missing"),
        path("folder"),
        path("plain.sh"),
        path("noformat"),
        path("tool.sh") + " ",
        path("tool.sh") + " --arg",
        "\"" + path("tool.sh") + "\"",
        path("tool.sh") + std::string("\0x", 2),
    };
    for (const std::string& c : cases)
        EXPECT_FALSE(startDetached(c).has_value()) << c;
    // Absence cannot be polled for, so this gives a wrongly started script time to leave its
    // marker.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(path("ran")));
}

} // namespace
} // namespace kv::launch
