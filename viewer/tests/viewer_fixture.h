// SPDX-License-Identifier: MIT
#pragma once
#include "about/about_dialog.h"
#include "viewer/viewer_window.h"
#include <QMainWindow>
#include <fakes.h>
#include <gtest/gtest.h>
#include <kv/app.h>
#include <widget_access.h>

// The viewer loaded as at start, with the outside world replaced.
class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::App.setTitle("Korvanel");
        kv::App.setVersion(1, 0, 0);
        kv::App.setPath("/opt/korvanel");
        fakes.sound->playAll = true;
        form = &korvanel::instances::Form1.get();
        kv::test::processEvents();
    }
    void TearDown() override
    {
        kv::Unload(korvanel::instances::Form1);
        kv::Unload(korvanel::instances::frmAbout);
        kv::test::processEvents();
        kv::App.setPath({});
    }

    // Shows a picture at its own size as the commands do.
    void showActual(const QImage& image)
    {
        form->picPicture = kv::test::pictureOf(image);
        form->ArrangeScrollBars();
    }
    void showFitted(const QImage& image)
    {
        form->VScroll1.setVisible(false);
        form->HScroll1.setVisible(false);
        form->picBuffer = kv::test::pictureOf(image);
        form->DrawFitted();
    }
    // What the viewing area shows, inside its border.
    QImage viewingArea()
    {
        kv::test::processEvents();
        return kv::test::grab(form->picContainer).copy(2, 2, 389, 277);
    }

    kv::test::FakeServices fakes;
    korvanel::Form1* form = nullptr;
};
