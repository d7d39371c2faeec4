// SPDX-License-Identifier: MIT
#include "viewer_window.h"
#include "about/about_dialog.h"
#include "display_rules.h"
#include <kv/app.h>
#include <kv/clipboard.h>
#include <kv/convert.h>
#include <kv/error.h>
#include <kv/msgbox.h>
#include <kv/printer.h>
#include <kv/stretch_blt.h>
#include <kv/system.h>

namespace korvanel {

namespace {

kv::FormSettings form1Definition()
{
    kv::FormSettings s;
    s.caption = "Korvanel";
    s.backColor = kv::colors::black;
    // 2 is maximized.
    s.windowState = 2;
    s.autoRedraw = true;
    // The form measures in twips like the panel's width and height, so Form_Load can combine them
    // without converting.
    s.scaleMode = kv::ScaleMode::Twips;
    s.mousePointer = 4;
    s.icon = kv::definitionPicture("korvanel.ico");
    s.inner = { 60, 675, 9480, 6480 };
    return s;
}

// Descriptions and patterns alternate between the bars; semicolons join several patterns under one
// description.
const char* const openFilter
    = "All Picture Files|*.gif;*.jpg;*.bmp;*.ico;*.cur;*.wmf|GIF|*.gif|BMP|*.bmp|JPG|*.jpg|ICO|*.ico|WMF|*.wmf|CUR|*.cur|"
      "All Files|*.*|";

// Strips spaces at both ends and leaves tabs and inner spaces alone: "  a b " becomes "a b".
std::string trimSpaces(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    // Empty or all spaces. Without this return, substr would be given npos as its start and throw.
    if (first == std::string::npos)
        return {};
    // A non-space character exists here, so the second search cannot fail. For "  ab " the first
    // is at 2 and the last at 3, so the length is 3 - 2 + 1 = 2.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

// Members are built in the order the header declares them, so a parent must be declared before the
// controls that take it: Picture2, then picContainer, then picPicture and picBuffer. picPicture
// moves inside picContainer, which acts as the viewing area, while the hidden picBuffer holds the
// unscaled source for fitted drawing. Places on the panel are in twips, 15 to the pixel.
Form1::Form1()
    : kv::Form(form1Definition())
    , picSplash(*this,
          { .place = { 990, 5445, 480, 795 }, .visible = false, .borderStyle = 0, .scaleMode = kv::ScaleMode::Pixels,
              .backColor = kv::colors::windowText, .foreColor = kv::colors::windowText,
              .picture = kv::definitionPicture("splash.jpg"), .tabIndex = 9 })
    , Picture2(*this,
          { .place = { 270, 855, 8145, 5955 }, .borderStyle = 0, .scaleMode = kv::ScaleMode::Twips, .autoSize = true,
              .picture = kv::definitionPicture("skin.bmp"), .tabIndex = 0 })
    , CommonDialog1(Picture2)
    , VScroll1(Picture2, { .place = { 6930, 405, 150, 4215 }, .smallChange = 50, .tabIndex = 7 })
    , HScroll1(Picture2, { .place = { 1080, 4590, 5880, 135 }, .smallChange = 50, .tabIndex = 6 })
    , picContainer(Picture2,
          { .place = { 1080, 405, 5895, 4215 }, .borderStyle = 1, .scaleMode = kv::ScaleMode::Pixels, .tabIndex = 4 })
    , picPicture(picContainer,
          { .place = { 0, 0, 5880, 4215 }, .borderStyle = 0, .scaleMode = kv::ScaleMode::Pixels, .autoSize = true,
              .autoRedraw = true, .backColor = kv::colors::windowText, .foreColor = kv::colors::windowText,
              .tabIndex = 5 })
    , picBuffer(picPicture,
          { .place = { 4065, 1815, 1170, 810 }, .visible = false, .borderStyle = 1, .scaleMode = kv::ScaleMode::Pixels,
              .autoSize = true, .autoRedraw = true, .tabIndex = 8 })
    , cdcOpen(picPicture, { .dialogTitle = "Open", .filter = openFilter })
    , UserControl11(Picture2, { 3105, 5085, 1935, 255 }, 3)
    , cmdOpen(Picture2,
          { .place = { 6570, 5040, 975, 300 }, .style = 1, .picture = kv::definitionPicture("open.gif"),
              .toolTipText = "Open a file", .tabIndex = 2 })
    , Command1(Picture2,
          { .place = { 6570, 4770, 975, 285 }, .style = 1, .picture = kv::definitionPicture("exit.gif"),
              .toolTipText = "Exit Program", .tabIndex = 1 })
    , mnufile(*this, "File")
    , mnufileOpen(mnufile, "Open", "Ctrl+O")
    , mnufileCopy(mnufile, "Copy", "Ctrl+C")
    , mnuPaste(mnufile, "Paste", "Ctrl+V")
    , mnufilePrint(mnufile, "Print")
    , bar(mnufile, "-")
    , mnufileExit(mnufile, "Exit", "Ctrl+E")
    , Options(*this, "Options")
    , Fittoscreen(Options, "Fit To Screen")
    , Help(*this, "Help")
    , About(Help, "About", "F1")
{
    // The handlers hold this, so the form must stay at its address while its controls can raise
    // events.
    cmdOpen.Click = [this] { cmdOpen_Click(); };
    Command1.Click = [this] { Command1_Click(); };
    HScroll1.Scroll = [this] { HScroll1_Scroll(); };
    HScroll1.Change = [this] { HScroll1_Change(); };
    VScroll1.Scroll = [this] { VScroll1_Scroll(); };
    VScroll1.Change = [this] { VScroll1_Change(); };
    mnufileOpen.Click = [this] { mnufileOpen_Click(); };
    mnufileCopy.Click = [this] { mnufileCopy_Click(); };
    mnuPaste.Click = [this] { mnuPaste_Click(); };
    mnufilePrint.Click = [this] { mnufilePrint_Click(); };
    mnufileExit.Click = [this] { mnufileExit_Click(); };
    Fittoscreen.Click = [this] { Fittoscreen_Click(); };
    About.Click = [this] { About_Click(); };
}

void Form1::Form_Load()
{
    picPicture = picSplash;
    // Shown before it is measured, so the plan below works with the size of the maximized window.
    Show();
    HScroll1.setVisible(false);
    VScroll1.setVisible(false);
    // A form 28800 twips wide puts the panel at 14400 - 4072.5 = 10327.5. This runs at load and
    // not on a resize, so the panel keeps its place afterwards.
    const PanelPlace place = PlanCentredPanel(ScaleWidth(), Picture2.Width(), ScaleHeight(), Picture2.ScaleHeight());
    Picture2.Move(place.left, place.top);
}

void Form1::About_Click() { instances::frmAbout.Show(); }

void Form1::mnufileExit_Click()
{
    // The viewer goes first, from inside its own command, so what follows must not touch its
    // members; the next line uses only a global instance. Unloading a dialog that was never opened
    // does not load it.
    kv::Unload(instances::Form1);
    kv::Unload(instances::frmAbout);
}

void Form1::Command1_Click()
{
    // SND_SYNC returns when the sound has ended, so the windows stay up until then. The result is
    // not looked at: a missing file does not stop the exit.
    kv::sndPlaySoundA(kv::App.Path() + "\\Exit.wav", kv::SND_SYNC);
    mnufileExit_Click();
}

// ---- showing a picture

void Form1::resetScroll()
{
    HScroll1.setValue(0);
    VScroll1.setValue(0);
}

// Expects the new picture to be in picPicture already, since the plan compares that box's size
// with the viewing area. A picture of 600 by 400 in 389 by 277 needs both bars.
void Form1::ArrangeScrollBars()
{
    // Back to 0 before the limits change, so an old position cannot lie beyond a smaller new
    // maximum.
    resetScroll();
    const ScrollPlan plan
        = PlanScrollBars(picPicture.ScaleWidth(), picPicture.ScaleHeight(), picContainer.ScaleWidth(), picContainer.ScaleHeight());
    HScroll1.setVisible(plan.horizontal.shown);
    // The horizontal plan has its own flag for a new maximum, apart from whether the bar is shown;
    // the vertical maximum is set when its bar is shown.
    if (plan.horizontal.newMax)
        HScroll1.setMax(plan.horizontal.maxValue());
    VScroll1.setVisible(plan.vertical.shown);
    if (plan.vertical.shown)
        VScroll1.setMax(plan.vertical.maxValue());
}

// Draws picBuffer scaled into picPicture. The caller must have filled picBuffer and hidden the
// scroll bars first.
void Form1::DrawFitted()
{
    resetScroll();
    // The box may still have the size of an earlier, larger picture; it is set to the viewing
    // area, 389 by 277, before the plan reads it.
    picPicture.setWidth(picContainer.ScaleWidth());
    picPicture.setHeight(picContainer.ScaleHeight());
    const FittedSize target
        = PlanFittedSize(picPicture.ScaleWidth(), picPicture.ScaleHeight(), picBuffer.ScaleWidth(), picBuffer.ScaleHeight());
    // Clears the previous picture, which could otherwise remain visible beside a smaller target.
    // It has to come before the copy, or it would wipe it.
    picPicture = kv::LoadPicture();
    const kv::HDC dest = picPicture.hDC();
    const kv::HDC source = picBuffer.hDC();
    // The source is the whole buffer, and the sizes become whole pixels for the call. picPicture
    // keeps what is drawn on it, so Copy and Print can take the result through Image().
    kv::StretchBlt(dest, 0, 0, target.width, target.height, source, 0, 0, kv::toInt32(picBuffer.ScaleWidth()),
        kv::toInt32(picBuffer.ScaleHeight()), kv::SRCCOPY);
}

// ---- the commands

void Form1::cmdOpen_Click()
{
    // Waits for the sound to end before the dialog opens.
    kv::sndPlaySoundA(kv::App.Path() + "\\Sound.wav", kv::SND_SYNC);
    // With this set, Cancel is raised as an error and leaves through the catch below, past all the
    // loading.
    cdcOpen.setCancelError(-1);
    try {
        cdcOpen.ShowOpen();
        // A blank name ends the command with the display untouched.
        if (trimSpaces(cdcOpen.FileName()).empty())
            return;
        // Read after the dialog: 0 shows the picture at its own size, -1 fits it to the area.
        const std::int16_t mode = Fittoscreen.Checked();
        if (mode == 0) {
            // The load finishes before the assignment, so a file that fails to load leaves the old
            // picture in place.
            picPicture = kv::LoadPicture(cdcOpen.FileName());
            ArrangeScrollBars();
        } else if (mode == -1) {
            // Loaded first: a file that cannot be loaded changes nothing on show.
            const kv::Picture picture = kv::LoadPicture(cdcOpen.FileName());
            VScroll1.setVisible(false);
            HScroll1.setVisible(false);
            // Keeps the unscaled picture as the source DrawFitted reads.
            picBuffer = picture;
            DrawFitted();
        }
    } catch (...) {
        // Cancel and every failure, whatever raised it (no memory for a huge file...), end the
        // command silently.
    }
}

void Form1::mnufileOpen_Click() { cmdOpen_Click(); }

void Form1::mnuPaste_Click()
{
    const std::int16_t hasBitmap = kv::Clipboard.GetFormat(kv::vbCFBitmap);
    const std::int16_t hasMetafile = kv::Clipboard.GetFormat(kv::vbCFMetafile);
    // Either format is enough; the message appears when both are absent, and the display stays as
    // it was.
    if (!hasBitmap && !hasMetafile) {
        kv::MsgBox("No bitmap in the clipboard!", kv::vbExclamation);
        return;
    }
    // Unlike Open, paste fills picBuffer in both modes; at actual size the picture is then handed
    // on to picPicture.
    picBuffer = kv::Clipboard.GetData();
    const std::int16_t mode = Fittoscreen.Checked();
    if (mode == 0) {
        picPicture = picBuffer.picture();
        ArrangeScrollBars();
    } else if (mode == -1) {
        VScroll1.setVisible(false);
        HScroll1.setVisible(false);
        DrawFitted();
    }
}

// Takes what picPicture has drawn, so in fitted mode the scaled picture is copied, not the
// original in picBuffer.
void Form1::mnufileCopy_Click()
{
    // The drawing is taken first, so a failure leaves the clipboard as it was.
    const kv::Picture drawing = picPicture.Image();
    kv::Clipboard.Clear();
    kv::Clipboard.SetData(drawing, kv::vbCFBitmap);
}

void Form1::mnufilePrint_Click()
{
    // As in Open, Cancel arrives as an error and ends in the outer catch, before anything is
    // printed.
    CommonDialog1.setCancelError(-1);
    try {
        CommonDialog1.ShowPrinter();
        // The converted page numbers are not kept, so the range does not limit what is printed.
        kv::toInt16(CommonDialog1.FromPage());
        kv::toInt16(CommonDialog1.ToPage());
        const std::int16_t copies = kv::toInt16(CommonDialog1.Copies());
        // Each copy is a document of its own, and a count of 0 prints nothing. The counter is an
        // int because a 16-bit one could not pass a limit of 32767.
        for (int copy = 1; copy <= copies; ++copy) {
            try {
                // The box's persistent drawing: what Copy takes, the whole picture.
                kv::Printer.PaintPicture(picPicture.Image(), 3000, 400);
                kv::Printer.EndDoc();
            } catch (...) {
                // Drops the unfinished document, then throws again so that the outer catch also
                // skips the remaining copies.
                kv::Printer.KillDoc();
                throw;
            }
        }
    } catch (...) {
        // Cancel and every failure, whatever raised it (no memory for a huge file...), end the
        // command silently.
    }
}

// ---- scrolling and the display mode

void Form1::HScroll1_Scroll() { picPicture.setLeft(float(std::int16_t(-HScroll1.Value()))); }
// Scrolling down moves the picture up inside its container: a value of 50 puts its top at -50
// pixels, and 0 puts it back at the edge.
void Form1::VScroll1_Scroll() { picPicture.setTop(float(std::int16_t(-VScroll1.Value()))); }
// Scroll and Change lead to the same move, so whichever event arrives, the picture matches the
// bar's value.
void Form1::HScroll1_Change() { HScroll1_Scroll(); }
void Form1::VScroll1_Change() { VScroll1_Scroll(); }

// Flips the mark between 0 and -1 without redrawing; the picture on show stays as it is until the
// next Open or Paste reads the mode.
void Form1::Fittoscreen_Click()
{
    const std::int16_t checked = Fittoscreen.Checked();
    if (checked == -1)
        Fittoscreen.setChecked(0);
    else if (checked == 0)
        Fittoscreen.setChecked(-1);
}

} // namespace korvanel
