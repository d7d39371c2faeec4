// SPDX-License-Identifier: MIT
#include "fakes.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <filesystem>
#include <kv/common_dialog.h>
#include <thread>

namespace kv::test {

// Records what the program asks of dialogs, sound and launcher, then answers from what the test
// set beforehand. The file and print dialogs log the request first, run whileOpen next and only
// then look at the queue, so the hook finds the request counted and may still add its answer.
// FakeServices hands the program the same shared objects that the test holds, so both see one
// state.
std::optional<std::string> FakeDialogs::openFile(const std::string& title, const std::vector<FilterEntry>& filters)
{
    OpenRequest request { title, {} };
    for (const auto& f : filters)
        request.entries.push_back(f.description + "|" + f.patterns);
    openRequests.push_back(request);
    if (whileOpen)
        whileOpen();
    if (openAnswers.empty())
        return std::nullopt;
    // A queued nullopt is taken off like any other answer, so a Cancel can stand between two
    // files.
    auto answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

std::optional<UserDialogs::PrintChoice> FakeDialogs::printDialog()
{
    ++printRequests;
    if (whileOpen)
        whileOpen();
    if (printAnswers.empty())
        return std::nullopt;
    auto answer = printAnswers.front();
    printAnswers.pop_front();
    return answer;
}

int FakeDialogs::messageBox(const std::string& prompt, int buttons, const std::string& title)
{
    boxes.push_back({ prompt, buttons, title });
    return 1;
}

bool FakeSound::playFile(const std::string& path)
{
    played.push_back(path);
    // A refused path is already in played, but it returns here without the hook or the delay.
    if (!playAll && !playable.count(path))
        return false;
    if (whilePlaying)
        whilePlaying();
    std::this_thread::sleep_for(duration);
    return true;
}

void FakeSound::playDefault()
{
    ++defaults;
    if (whilePlaying)
        whilePlaying();
    std::this_thread::sleep_for(duration);
}

bool FakeLauncher::openUrl(const std::string& address)
{
    addresses.push_back(address);
    return true;
}

std::optional<std::int64_t> FakeLauncher::startProgram(const std::string& path)
{
    std::error_code error;
    // The error_code overload returns false instead of throwing; a refused path is not added to
    // started.
    if (path.empty() || !std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    started.push_back(path);
    return 4242;
}

FakeServices::FakeServices()
{
    Services& s = services();
    s.dialogs = dialogs;
    s.sound = sound;
    s.launcher = launcher;
    s.clock = clock;
}

FakeServices::~FakeServices() { useDesktopServices(); }

void processEvents(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents leaves deferred deletions pending when no event loop is running, so they
        // are sent explicitly. The loop body runs once even for 0 milliseconds.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (milliseconds > 0)
            QThread::msleep(2);
    } while (clock.elapsed() < milliseconds);
}

} // namespace kv::test
