// SPDX-License-Identifier: MIT
#pragma once
#include "kv/services.h"
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;

namespace kv::detail {

QPrinter& sharedPrinter();
QString qtNameFilter(const FilterEntry& entry);

// Prints through Qt Print Support: each job on the printer that printerForJob gives.
// A job's page is kept until endDoc and only then painted onto the printer, because a job
// that Qt has begun cannot be taken back (its PDF and CUPS engines ignore abort()): so an
// aborted job sends nothing.
class QtPrintOutput : public PrintOutput {
public:
    explicit QtPrintOutput(std::function<QPrinter&()> printerForJob);
    ~QtPrintOutput() override;
    void paintPicture(const Picture& picture, double xTwips, double yTwips) override;
    void endDoc() override;
    void abortDoc() override;

private:
    struct Placed;
    std::function<QPrinter&()> m_printerForJob;
    std::vector<Placed> m_page;
};

} // namespace kv::detail
