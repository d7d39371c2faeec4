// SPDX-License-Identifier: MIT
#include "kv/msgbox.h"
#include "kv/app.h"
#include "kv/services.h"

namespace kv {

// Shows a message through the current dialog service; an empty title becomes the application's own
// title.
int MsgBox(const std::string& prompt, int buttons, const std::string& title)
{
    return services().dialogs->messageBox(prompt, buttons, title.empty() ? App.Title() : title);
}

} // namespace kv
