// SPDX-License-Identifier: MIT
// The viewer as one side of a clipboard exchange with another program, on a real display.
//   clipboard_peer copy <file.png|-> [width height]
//       Copy right after start, or of a generated picture of that size shown at actual size;
//       writes what was copied to the file (not for "-"), prints "ready" and serves the
//       clipboard until stdin closes; then unloads the viewer and ends as the program does.
//   clipboard_peer paste <file.png>
//       Paste; writes what picPicture shows at its own size to the file and prints the number
//       of message boxes and the type of the pasted picture.
#include "test_picture.h"
#include "viewer/viewer_window.h"
#include <QAction>
#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <fakes.h>
#include <kv/app.h>
#include <kv/program.h>
#include <string>
#include <unistd.h>
#include <widget_access.h>

namespace {
// The window goes before the application does.
int finish(int status)
{
    kv::Unload(korvanel::instances::Form1);
    kv::test::processEvents();
    return status;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5)
        return 2;
    QApplication application(argc, argv);
    kv::initToolkit(argc, argv);
    const std::string mode = argv[1];
    const QString file = QString::fromLocal8Bit(argv[2]);
    kv::App.setTitle("Korvanel");
    kv::test::FakeServices fakes;
    fakes.sound->playAll = true;
    auto& form = korvanel::instances::Form1.get();
    kv::test::processEvents(100);

    if (mode == "copy") {
        if (argc == 5) {
            form.picPicture = kv::test::pictureOf(photoLike(std::stoi(argv[3]), std::stoi(argv[4])));
            form.ArrangeScrollBars();
        }
        kv::test::actionOf(form.mnufileCopy)->trigger();
        if (!fakes.dialogs->boxes.empty() || (file != "-" && !kv::test::imageOf(form.picPicture.Image()).save(file, "PNG")))
            return finish(1);
        std::printf("ready\n");
        std::fflush(stdout);
        // Serve the selection until the test closes our input; then exit as the program does.
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [&] {
            char buffer[64];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                input.setEnabled(false);
                kv::Unload(korvanel::instances::Form1);
            }
        });
        return kv::runEventLoop();
    }
    if (mode == "paste") {
        kv::test::actionOf(form.mnuPaste)->trigger();
        kv::test::processEvents(50);
        const bool saved = kv::test::imageOf(form.picPicture.picture()).save(file, "PNG");
        std::printf("%zu %d\n", fakes.dialogs->boxes.size(), int(form.picPicture.picture().type()));
        std::fflush(stdout);
        return finish(saved ? 0 : 1);
    }
    return finish(2);
}
