// SPDX-License-Identifier: MIT
// The viewer's main window: the skin panel, the viewing area and the picture commands.
#pragma once
#include "clock/clock_control.h"
#include <kv/common_dialog.h>
#include <kv/controls.h>
#include <kv/form.h>
#include <kv/menu.h>
#include <kv/picture_box.h>

namespace korvanel {

class Form1 : public kv::Form {
public:
    Form1();

    void Form_Load() override;

    // Commands
    void cmdOpen_Click();
    void mnufileOpen_Click();
    void mnuPaste_Click();
    void mnufileCopy_Click();
    void mnufilePrint_Click();
    void mnufileExit_Click();
    void Command1_Click();
    void About_Click();
    void Fittoscreen_Click();

    // Scrolling
    void HScroll1_Scroll();
    void VScroll1_Scroll();
    void HScroll1_Change();
    void VScroll1_Change();

    // The two ways a picture is shown
    void ArrangeScrollBars();
    void DrawFitted();

    kv::PictureBox picSplash;
    kv::PictureBox Picture2;
    kv::CommonDialog CommonDialog1;
    kv::VScrollBar VScroll1;
    kv::HScrollBar HScroll1;
    kv::PictureBox picContainer;
    kv::PictureBox picPicture;
    kv::PictureBox picBuffer;
    kv::CommonDialog cdcOpen;
    UserControl1 UserControl11;
    kv::CommandButton cmdOpen;
    kv::CommandButton Command1;

    kv::Menu mnufile;
    kv::Menu mnufileOpen;
    kv::Menu mnufileCopy;
    kv::Menu mnuPaste;
    kv::Menu mnufilePrint;
    kv::Menu bar;
    kv::Menu mnufileExit;
    kv::Menu Options;
    kv::Menu Fittoscreen;
    kv::Menu Help;
    kv::Menu About;

private:
    // Every new picture is shown from its top-left corner.
    void resetScroll();
};

namespace instances {
inline kv::DefaultInstance<korvanel::Form1> Form1;
}

} // namespace korvanel
