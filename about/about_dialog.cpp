// SPDX-License-Identifier: MIT
#include "about_dialog.h"
#include "registry_value.h"
#include "version_text.h"
#include <kv/app.h>
#include <kv/error.h>
#include <kv/msgbox.h>
#include <kv/system.h>

namespace korvanel {

// Builds the About window from fixed settings, fills in its title and version when it loads, and
// ties its three buttons to closing, opening the web site and starting the system information
// tool. The constructor sets placeholder captions, which Form_Load then replaces with what kv::App
// reports. StartSysInfo asks GetKeyValue for a path under one registry key and, if that finds
// nothing, under a second. GetKeyValue reads the raw bytes and leaves turning them into text to
// MakeKeyVal. A search or start that fails ends in a message box, so no exception leaves the
// button's handler.
const char* const webSiteAddress = "https://korvanel.example.org/";

namespace {

constexpr kv::Color panel = kv::Color::rgb(0, 192, 192);
const kv::Font systemBold { .name = "System", .size = 9.75, .weight = 700, .charset = 161 };

kv::FormSettings definition()
{
    kv::FormSettings s;
    s.caption = "About Korvanel";
    s.backColor = kv::Color::rgb(0, 128, 128);
    s.inner = { 0, 0, 5730, 3360 };
    s.borderStyle = 3;
    s.minButton = false;
    s.maxButton = false;
    s.showInTaskbar = false;
    s.startUpPosition = 2;
    s.scaleMode = kv::ScaleMode::User;
    // The user scale makes the inner area about 5380.8 units wide and 2319.1 high. The controls'
    // places do not use it: they count 15 to a pixel, so a left of 1455 is pixel 97.
    s.scaleWidth = 5730 / 1.064904f;
    s.scaleHeight = 3360 / 1.448818f;
    s.icon = kv::definitionPicture("korvanel.ico");
    return s;
}

} // namespace

// Members are built in the order the class declares them, not in the order of this list. Line1_0
// must come after Line1_1: the darker line then covers the lighter one except for its last 15
// units (5699 against 5684), one pixel at the right end.
frmAbout::frmAbout()
    : kv::Form(definition())
    , Command1(*this, { .place = { 1455, 2760, 2295, 375 }, .caption = "Go to Web Site", .tabIndex = 6 })
    , cmdOK(*this, { .place = { 4260, 2400, 1260, 345 }, .caption = "OK", .isDefault = true, .isCancel = true, .tabIndex = 0 })
    , cmdSysInfo(*this, { .place = { 4275, 2760, 1245, 345 }, .caption = "&System Info...", .tabIndex = 1 })
    , Label1(*this,
          { .place = { 735, 1620, 4560, 450 },
              .caption = "Skin, pictures and sounds were made for this program by its developers.",
              .backStyle = 0,
              .foreColor = kv::colors::highlightText,
              .tabIndex = 7 })
    , Image2(*this, { .place = { 375, 2400, 480, 480 }, .picture = kv::definitionPicture("korvanel.ico") })
    , Image1(*this, { .place = { 135, 135, 735, 735 }, .picture = kv::definitionPicture("logo.gif") })
    , Line1_1(*this, { .x1 = 135, .y1 = 2280, .x2 = 5699, .y2 = 2280, .borderColor = kv::Color::rgb(128, 128, 128), .borderWidth = 1, .borderStyle = 6 })
    , lblDescription(*this,
          { .place = { 1065, 960, 3885, 495 },
              .caption = "A picture viewer by the Korvanel developers.",
              .backColor = panel,
              .foreColor = kv::colors::black,
              .font = systemBold,
              .tabIndex = 2 })
    , lblTitle(*this,
          { .place = { 1080, 120, 3885, 480 },
              .caption = "Application Title",
              .backColor = panel,
              .foreColor = kv::colors::black,
              .font = { .name = "Verdana", .size = 18, .weight = 700 },
              .tabIndex = 4 })
    , Line1_0(*this, { .x1 = 135, .y1 = 2280, .x2 = 5684, .y2 = 2280, .borderColor = kv::Color::rgb(64, 64, 64), .borderWidth = 2, .borderStyle = 1 })
    , lblVersion(*this, { .place = { 1080, 600, 3885, 225 }, .caption = "Version", .backColor = panel, .font = systemBold, .tabIndex = 5 })
    , lblDisclaimer(*this,
          { .place = { 1095, 2400, 3015, 225 },
              .caption = "No warranty of any kind.",
              .backColor = panel,
              .foreColor = kv::colors::black,
              .tabIndex = 3 })
{
    // The buttons lie above the labels, images and lines.
    Command1.ZOrder(0);
    cmdOK.ZOrder(0);
    cmdSysInfo.ZOrder(0);
    Command1.Click = [this] { Command1_Click(); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdSysInfo.Click = [this] { cmdSysInfo_Click(); };
}

void frmAbout::Form_Load()
{
    // This runs once per load. A title changed while the dialog is open shows only after it has
    // been unloaded and loaded again.
    setCaption("About " + kv::App.Title());
    lblVersion.setCaption(VersionText(kv::App.Major(), kv::App.Minor(), kv::App.Revision()));
    lblTitle.setCaption(kv::App.Title());
}

void frmAbout::cmdOK_Click() { Unload(); }

void frmAbout::Command1_Click()
{
    kv::ShellExecuteA(hWnd(), "Open", webSiteAddress, "", kv::App.Path(), kv::SW_SHOWNORMAL);
}

void frmAbout::cmdSysInfo_Click() { StartSysInfo(); }

// Returns -1 when the value was read and 0 when it was not. A value that is neither text nor a
// 32-bit number also gives -1, with KeyVal left as the caller passed it.
std::int16_t frmAbout::GetKeyValue(std::int32_t& KeyRoot, std::string& KeyName, std::string& SubKeyRef, std::string& KeyVal)
{
    std::int32_t hKey = 0;
    std::int32_t result = kv::RegOpenKeyExA(KeyRoot, KeyName, 0, kv::KEY_READ, hKey);
    if (result == kv::ERROR_SUCCESS) {
        // The limit counts the terminating zero: 1023 characters and their zero fit, 1024
        // characters and a zero do not and count as not found.
        std::uint8_t buffer[1024] = {};
        std::int32_t size = sizeof buffer;
        std::int32_t type = 0;
        // On the way in, size is the room in the buffer; on the way out it is the number of bytes
        // read, which MakeKeyVal needs to find the end.
        result = kv::RegQueryValueExA(hKey, SubKeyRef, 0, type, buffer, size);
        if (result == kv::ERROR_SUCCESS) {
            MakeKeyVal(type, buffer, size, KeyVal);
            kv::RegCloseKey(hKey);
            return -1;
        }
    }
    // A failed open and a failed read both arrive here, and emptying KeyVal keeps the caller from
    // using an older text.
    KeyVal.clear();
    kv::RegCloseKey(hKey);
    return 0;
}

void frmAbout::StartSysInfo()
{
    try {
        std::string SysInfoPath;
        std::int32_t root = kv::HKEY_LOCAL_MACHINE;
        std::string key = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
        std::string value = "PATH";
        // A PATH that was read settles the matter. If it is empty or names a missing file, Shell
        // throws and the box follows; the second key is not tried.
        if (GetKeyValue(root, key, value, SysInfoPath)) {
            kv::Shell(SysInfoPath, kv::SW_SHOWNORMAL);
            return;
        }
        root = kv::HKEY_LOCAL_MACHINE;
        key = "SOFTWARE\\Microsoft\\Shared Tools Location";
        value = "MSINFO";
        if (GetKeyValue(root, key, value, SysInfoPath)) {
            // This value names a folder, so the program's name is added and looked up first. With
            // attribute 0, Dir passes over hidden files and folders of that name.
            if (!kv::Dir(SysInfoPath + "\\MSINFO32.EXE", 0).empty()) {
                SysInfoPath = SysInfoPath + "\\MSINFO32.EXE";
                kv::Shell(SysInfoPath, kv::SW_SHOWNORMAL);
                return;
            }
        }
        kv::MsgBox("System Information Is Unavailable At This Time", kv::vbOKOnly);
    } catch (...) {
        // Every failure, ours or the system's, ends in the same box.
        kv::MsgBox("System Information Is Unavailable At This Time", kv::vbOKOnly);
    }
}

} // namespace korvanel
