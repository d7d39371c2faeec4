// SPDX-License-Identifier: MIT
// The About dialog: title, version, the system information tool and the web site.
#pragma once
#include <cstdint>
#include <kv/controls.h>
#include <kv/form.h>
#include <string>

namespace korvanel {

// The program's web site.
extern const char* const webSiteAddress;

class frmAbout : public kv::Form {
public:
    frmAbout();

    void StartSysInfo();
    std::int16_t GetKeyValue(std::int32_t& KeyRoot, std::string& KeyName, std::string& SubKeyRef, std::string& KeyVal);
    void cmdSysInfo_Click();
    void cmdOK_Click();
    void Command1_Click();
    void Form_Load() override;

    kv::CommandButton Command1;
    kv::CommandButton cmdOK;
    kv::CommandButton cmdSysInfo;
    kv::Label Label1;
    kv::Image Image2;
    kv::Image Image1;
    // The control array Line1: elements 1 and 0, in the order they are drawn.
    kv::Line Line1_1;
    kv::Label lblDescription;
    kv::Label lblTitle;
    kv::Line Line1_0;
    kv::Label lblVersion;
    kv::Label lblDisclaimer;
};

namespace instances {
inline kv::DefaultInstance<korvanel::frmAbout> frmAbout;
}

} // namespace korvanel
