// SPDX-License-Identifier: MIT
// The outside world, as the toolkit reaches it. Each service has a real implementation over the
// desktop; tests put their own in place. A stand-in never fakes success.
#pragma once
#include "convert.h"
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv {

struct FilterEntry;
class Picture;

// The user's answers to modal dialogs and message boxes.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // The chosen file's full name, or nothing on Cancel.
    virtual std::optional<std::string> openFile(const std::string& title, const std::vector<FilterEntry>& filters) = 0;
    struct PrintChoice {
        int copies = 1;
        int fromPage = 0, toPage = 0;
    };
    // The Print dialog; nothing on Cancel. The printer chosen reaches the print service.
    virtual std::optional<PrintChoice> printDialog() = 0;
    // Returns the button pressed (1 for OK).
    virtual int messageBox(const std::string& prompt, int buttons, const std::string& title) = 0;
};

// Sound output: plays a WAV file to its end, on the calling thread.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // False when the file cannot be played.
    virtual bool playFile(const std::string& path) = 0;
    // The desktop's default sound.
    virtual void playDefault() = 0;
};

// Printer output: one job at a time.
class PrintOutput {
public:
    virtual ~PrintOutput() = default;
    // Paints onto the current page (beginning a job and a page when none is open), at the
    // picture's own size; x, y in twips from the printable area's top-left corner. Raises on failure.
    virtual void paintPicture(const Picture& picture, double xTwips, double yTwips) = 0;
    virtual void endDoc() = 0;
    virtual void abortDoc() = 0;
};

// Starting programs and opening addresses.
class Launcher {
public:
    virtual ~Launcher() = default;
    virtual bool openUrl(const std::string& address) = 0;
    // Starts the program; its process id, or nothing when no program starts.
    virtual std::optional<std::int64_t> startProgram(const std::string& path) = 0;
};

// The desktop's clipboard, shared with other programs: pictures in and out.
class ClipboardAccess {
public:
    virtual ~ClipboardAccess() = default;
    // False when the clipboard holds nothing at all.
    virtual bool holdsData() = 0;
    virtual bool offersBitmap() = 0;
    virtual bool offersMetafile() = 0;
    // The picture offered as a bitmap, or as a metafile. Raises InvalidPicture when none
    // decodes, OutOfMemory when it is too large to hold.
    virtual Picture bitmap() = 0;
    virtual Picture metafile() = 0;
    virtual void clear() = 0;
    // Puts a bitmap on the clipboard, for other programs to take.
    virtual void put(const Picture& bitmap) = 0;
};

// The clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() = 0;
};

struct Services {
    std::shared_ptr<UserDialogs> dialogs;
    std::shared_ptr<SoundOutput> sound;
    std::shared_ptr<PrintOutput> printer;
    std::shared_ptr<Launcher> launcher;
    std::shared_ptr<ClipboardAccess> clipboard;
    std::shared_ptr<Clock> clock;
    std::string registryFile;          // empty: $KORVANEL_REGISTRY, else the installed registry.reg
};

// The services in force; the real ones unless a test replaced them.
Services& services();
// Puts back the real desktop services.
void useDesktopServices();

} // namespace kv
