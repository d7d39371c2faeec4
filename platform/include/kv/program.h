// SPDX-License-Identifier: MIT
#pragma once
#include "form.h"
#include <functional>

namespace kv {

// Starts the toolkit (one per process). Safe to call again.
void initToolkit(int& argc, char** argv);

// Runs the event loop until no window is loaded; returns the exit status.
int runEventLoop();

// Runs one handler as the event dispatch does: an error that it does not trap is shown in a
// message box captioned with the application title, and the program goes on.
void dispatch(const std::function<void()>& handler);

// Loads the start-up window and runs the program.
template <class F>
int run(DefaultInstance<F>& startup)
{
    dispatch([&] { startup.get(); });
    return runEventLoop();
}

} // namespace kv
