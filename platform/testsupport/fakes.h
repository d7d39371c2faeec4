// SPDX-License-Identifier: MIT
// Test doubles for the outside world. Each records what the program asked of it.
#pragma once
#include <kv/services.h>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kv::test {

class FakeDialogs : public UserDialogs {
public:
    struct Box {
        std::string prompt;
        int buttons;
        std::string title;
    };
    struct OpenRequest {
        std::string title;
        std::vector<std::string> entries; // "description|patterns"
    };
    // Answers in order; an empty answer is a Cancel. With none left, Cancel.
    std::deque<std::optional<std::string>> openAnswers;
    std::deque<std::optional<PrintChoice>> printAnswers;
    std::vector<OpenRequest> openRequests;
    int printRequests = 0;
    std::vector<Box> boxes;
    // Runs while a dialog would be up (to see what happened before it).
    std::function<void()> whileOpen;

    std::optional<std::string> openFile(const std::string& title, const std::vector<FilterEntry>& filters) override;
    std::optional<PrintChoice> printDialog() override;
    int messageBox(const std::string& prompt, int buttons, const std::string& title) override;
};

class FakeSound : public SoundOutput {
public:
    std::vector<std::string> played;  // every request, in order
    int defaults = 0;                 // default sounds played in place of a file
    std::chrono::milliseconds duration { 0 };
    // Files that play; anything else cannot be played.
    std::set<std::string> playable;
    bool playAll = false;
    // Runs while a sound plays (to see what the program has done before it ends).
    std::function<void()> whilePlaying;

    bool playFile(const std::string& path) override;
    void playDefault() override;
};

class FakeLauncher : public Launcher {
public:
    std::vector<std::string> addresses;
    std::vector<std::string> started;
    bool openUrl(const std::string& address) override;
    // Starts nothing; succeeds for an existing regular file, as the real one would.
    std::optional<std::int64_t> startProgram(const std::string& path) override;
};

class FakeClock : public Clock {
public:
    DateTime time { 2026, 12, 19, 14, 5, 9 };
    DateTime now() override { return time; }
};

// Puts test doubles in place for one test and the desktop's services back afterwards.
struct FakeServices {
    FakeServices();
    ~FakeServices();
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::shared_ptr<FakeSound> sound = std::make_shared<FakeSound>();
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};

// Lets queued events (deferred unloads, repaints) run.
void processEvents(int milliseconds = 0);

} // namespace kv::test
