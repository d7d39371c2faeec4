// SPDX-License-Identifier: MIT
#pragma once

namespace kv::detail {

// At exit: where a clipboard manager runs (X11), hands it our copy so that the copy outlives
// the program, and waits until it has taken it. Does nothing elsewhere.
void handClipboardToManager();

} // namespace kv::detail
