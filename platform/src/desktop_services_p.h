// SPDX-License-Identifier: MIT
#pragma once
#include "kv/services.h"
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;

namespace kv::detail {

QPrinter& sharedPrinter();
QString qtNameFilter(const FilterEntry& entry);

// Prints through Qt Print Support: each job on the printer that printerForJob gives.
class QtPrintOutput : public PrintOutput {
public:
    explicit QtPrintOutput(std::function<QPrinter&()> printerForJob);
    ~QtPrintOutput() override;
    void paintPicture(const Picture& picture, double xTwips, double yTwips) override;
    void endDoc() override;
    void abortDoc() override;

private:
    std::function<QPrinter&()> m_printerForJob;
    QPrinter* m_printer = nullptr;
    std::unique_ptr<QPainter> m_painter;
};

} // namespace kv::detail
