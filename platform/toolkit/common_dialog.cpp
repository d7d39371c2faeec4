// SPDX-License-Identifier: MIT
#include "kv/common_dialog.h"
#include "kv/error.h"
#include "kv/services.h"

namespace kv {

// Splits the text at each bar and pairs the parts as description and pattern: "Text|*.txt|All|*.*"
// gives two entries.
std::vector<FilterEntry> parseFilter(const std::string& filter)
{
    std::vector<FilterEntry> entries;
    std::vector<std::string> parts;
    std::string part;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // The last part has no bar after it, so it is added here. An empty one is dropped.
    if (!part.empty())
        parts.push_back(part);
    // A description left without a pattern makes no entry.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        entries.push_back({ parts[i], parts[i + 1] });
    return entries;
}

CommonDialog::CommonDialog(Container& holder, const CommonDialogSettings& settings)
    : m_holder(&holder)
    , m_settings(settings)
{
}

CommonDialog::~CommonDialog() = default;

void CommonDialog::ShowOpen()
{
    const auto chosen = services().dialogs->openFile(m_settings.dialogTitle, parseFilter(m_settings.filter));
    // A cancelled dialog leaves the earlier file name in place, and raises an error only when
    // m_cancelError is set.
    if (!chosen) {
        if (m_cancelError)
            raise(ErrorNumber::CommonDialogCancel);
        return;
    }
    m_fileName = *chosen;
}

void CommonDialog::ShowPrinter()
{
    const auto chosen = services().dialogs->printDialog();
    if (!chosen) {
        if (m_cancelError)
            raise(ErrorNumber::CommonDialogCancel);
        return;
    }
    m_copies = chosen->copies;
    m_fromPage = chosen->fromPage;
    m_toPage = chosen->toPage;
}

} // namespace kv
