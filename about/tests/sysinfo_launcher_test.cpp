// SPDX-License-Identifier: MIT
// System Info: the tool found through the registry and started, or the box.
#include "about_fixture.h"
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <kv/error.h>
#include <kv/msgbox.h>
#include <widget_access.h>
#include <functional>
#include <new>
#include <stdexcept>

namespace {

const char* const unavailable = "System Information Is Unavailable At This Time";

class SysInfoTest : public AboutTest {
protected:
    // The two registry entries; an empty text leaves that key out.
    void registry(const std::string& pathValue, const std::string& folderValue)
    {
        std::string lines;
        if (!pathValue.empty())
            lines += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\r\n\"PATH\"=" + quoted(pathValue) + "\r\n\r\n";
        if (!folderValue.empty())
            lines += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools Location]\r\n\"MSINFO\"=" + quoted(folderValue) + "\r\n";
        writeRegistry(lines);
    }
    void expectTheBox()
    {
        ASSERT_EQ(fakes.dialogs->boxes.size(), 1u);
        const auto& box = fakes.dialogs->boxes.front();
        EXPECT_EQ(box.prompt, unavailable);
        EXPECT_EQ(box.buttons, kv::vbOKOnly);
        EXPECT_EQ(box.title, "Korvanel");
    }
};

TEST_F(SysInfoTest, FindsAndStartsTheToolOrShowsTheBox)
{
    const std::string tools = path("tools");
    const std::string tool = makeFile("tools/MSINFO32.EXE");
    const std::string direct = makeFile("direct/msinfo");
    makeFile("hidden/.MSINFO32.EXE");
    QDir().mkpath(QString::fromStdString(path("folder/MSINFO32.EXE")));
    QDir().mkpath(QString::fromStdString(path("empty")));

    struct Case {
        const char* what;
        std::string pathValue, folderValue;
        std::string started; // empty: the box
    };
    const Case cases[] = {
        { "PATH names a program", direct, tools, direct },
        { "PATH names a missing file, MSINFO is not read", path("direct/gone"), tools, "" },
        { "PATH names a folder", path("direct"), tools, "" },
        { "MSINFO's folder holds the tool", "", tools, tools + "/MSINFO32.EXE" },
        { "MSINFO with backslashes", "", tools + "\\", tools + "//MSINFO32.EXE" },
        { "MSINFO ending in a separator", "", tools + "/", tools + "//MSINFO32.EXE" },
        { "the folder lacks it", "", path("empty"), "" },
        { "the folder holds it only hidden", "", path("hidden"), "" },
        { "the folder holds a folder of that name", "", path("folder"), "" },
        { "a missing folder", "", path("nowhere"), "" },
        { "neither key", "", "", "" },
    };
    for (const Case& c : cases) {
        registry(c.pathValue, c.folderValue);
        fakes.dialogs->boxes.clear();
        fakes.launcher->started.clear();
        dialog().StartSysInfo();
        if (c.started.empty()) {
            EXPECT_TRUE(fakes.launcher->started.empty()) << c.what;
            SCOPED_TRACE(c.what);
            expectTheBox();
        } else {
            EXPECT_EQ(fakes.launcher->started, std::vector<std::string> { c.started }) << c.what;
            EXPECT_TRUE(fakes.dialogs->boxes.empty()) << c.what;
        }
        EXPECT_TRUE(korvanel::instances::frmAbout.isLoaded());
    }
}

TEST_F(SysInfoTest, FoundButEmptyValuesTakeTheirRoads)
{
    makeFile("tools/MSINFO32.EXE");
    // An empty PATH starts nothing: the box, and MSINFO is not read.
    writeRegistry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\r\n\"PATH\"=\"\"\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools Location]\r\n\"MSINFO\"="
        + quoted(path("tools")) + "\r\n");
    dialog().StartSysInfo();
    EXPECT_TRUE(fakes.launcher->started.empty());
    expectTheBox();

    // A PATH of a type without text leaves the tool path empty as well.
    fakes.dialogs->boxes.clear();
    writeRegistry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\r\n\"PATH\"=hex:01\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools Location]\r\n\"MSINFO\"="
        + quoted(path("tools")) + "\r\n");
    dialog().StartSysInfo();
    EXPECT_TRUE(fakes.launcher->started.empty());
    expectTheBox();
}

// A start that fails in any way, not only with our own error, ends in the box.
TEST_F(SysInfoTest, AnyFailureToStartTheToolShowsTheBox)
{
    struct FailingLauncher : kv::test::FakeLauncher {
        std::function<void()> fail;
        std::optional<std::int64_t> startProgram(const std::string&) override
        {
            fail();
            return std::nullopt;
        }
    };
    const std::string tool = makeFile("tools/MSINFO32.EXE");
    registry(tool, "");
    const std::function<void()> failures[] = {
        [] { throw std::bad_alloc(); },
        [] { throw std::runtime_error("fork failed"); },
        [] { throw kv::Error(kv::ErrorNumber::FileNotFound); },
    };
    for (const auto& failure : failures) {
        auto launcher = std::make_shared<FailingLauncher>();
        launcher->fail = failure;
        kv::services().launcher = launcher;
        fakes.dialogs->boxes.clear();
        dialog().StartSysInfo();
        expectTheBox();
    }
}

TEST_F(SysInfoTest, EachPressOfTheButtonStartsTheToolAgain)
{
    const std::string tool = makeFile("tools/MSINFO32.EXE");
    registry("", path("tools"));
    auto* button = static_cast<QAbstractButton*>(kv::test::widgetOf(dialog().cmdSysInfo));
    button->click();
    button->click();
    kv::test::processEvents();
    EXPECT_EQ(fakes.launcher->started, std::vector<std::string>(2, tool));
    EXPECT_TRUE(fakes.dialogs->boxes.empty());
    EXPECT_TRUE(korvanel::instances::frmAbout.isLoaded());
}

// The desktop's own program start: a small script in a folder with a blank in its name runs,
// detached, and System Info does not wait for it.
TEST_F(SysInfoTest, StartsARealProgramThroughTheDesktopLauncher)
{
    const std::string marker = path("sys info/ran");
    const std::string tool = makeFile("sys info/tool", "#!/bin/sh\nsleep 0.2\n: > \"$(dirname \"$0\")/ran\"\n");
    registry(tool, "");
    // The desktop's services, but for the message box and the registry file of this test.
    const std::string registryFile = kv::services().registryFile;
    kv::useDesktopServices();
    kv::services().dialogs = fakes.dialogs;
    kv::services().registryFile = registryFile;
    QElapsedTimer clock;
    clock.start();
    dialog().StartSysInfo();
    EXPECT_LT(clock.elapsed(), 200) << "waited for the tool";
    EXPECT_TRUE(fakes.dialogs->boxes.empty());
    while (!QFileInfo::exists(QString::fromStdString(marker)) && clock.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(marker)));

    // A file that is not executable starts nothing through the real launcher either.
    QFile::setPermissions(QString::fromStdString(tool), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    dialog().StartSysInfo();
    expectTheBox();
}

} // namespace
