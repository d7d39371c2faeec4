// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv {

class Container;

struct CommonDialogSettings {
    std::string dialogTitle;
    std::string filter;               // "Description|patterns|..." pairs
};

// The common dialogs: Open and Print. With CancelError set, a Cancel raises CommonDialogCancel.
class CommonDialog {
public:
    CommonDialog(Container& holder, const CommonDialogSettings& settings = {});
    ~CommonDialog();
    CommonDialog(const CommonDialog&) = delete;
    CommonDialog& operator=(const CommonDialog&) = delete;

    std::int16_t CancelError() const { return m_cancelError; }
    void setCancelError(std::int16_t value) { m_cancelError = value; }
    std::string DialogTitle() const { return m_settings.dialogTitle; }
    std::string Filter() const { return m_settings.filter; }
    std::string FileName() const { return m_fileName; }

    void ShowOpen();
    void ShowPrinter();
    // The Print dialog's answers.
    double Copies() const { return m_copies; }
    double FromPage() const { return m_fromPage; }
    double ToPage() const { return m_toPage; }

private:
    Container* m_holder;
    CommonDialogSettings m_settings;
    std::int16_t m_cancelError = 0;
    std::string m_fileName;
    double m_copies = 1, m_fromPage = 0, m_toPage = 0;
};

// The entries of a filter text, in order.
struct FilterEntry {
    std::string description;
    std::string patterns;
};
std::vector<FilterEntry> parseFilter(const std::string& filter);

} // namespace kv
