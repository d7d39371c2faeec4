// SPDX-License-Identifier: MIT
#pragma once
#include "about/about_dialog.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fakes.h>
#include <gtest/gtest.h>
#include <kv/app.h>
#include <kv/services.h>
#include <string>

// The About dialog's world: the program's title and version, the outside replaced, and a
// registry file of the test's own in a temporary folder.
class AboutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::App.setTitle("Korvanel");
        kv::App.setVersion(1, 0, 0);
        ASSERT_TRUE(folder.isValid());
        kv::services().registryFile = path("registry.reg");
        writeRegistry("");
    }
    void TearDown() override
    {
        kv::Unload(korvanel::instances::frmAbout);
        kv::test::processEvents();
        kv::services().registryFile.clear();
    }

    std::string path(const std::string& name) const { return folder.filePath(QString::fromStdString(name)).toStdString(); }
    // The registry: a REGEDIT4 header and the given lines.
    void writeRegistry(const std::string& lines)
    {
        QFile file(QString::fromStdString(kv::services().registryFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(("REGEDIT4\r\n\r\n" + lines).c_str());
    }
    // A file of the test's own, made executable.
    std::string makeFile(const std::string& name, const std::string& content = "#!/bin/sh\nexit 0\n")
    {
        const std::string full = path(name);
        QDir().mkpath(QFileInfo(QString::fromStdString(full)).path());
        QFile file(QString::fromStdString(full));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.c_str());
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
        return full;
    }

    korvanel::frmAbout& dialog() { return korvanel::instances::frmAbout.get(); }

    kv::test::FakeServices fakes;
    QTemporaryDir folder;
};

// A text quoted as a registry file writes it.
inline std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}
