// SPDX-License-Identifier: MIT
#pragma once
#include "picture.h"

namespace kv {

// The printer that the Print dialog chose. PaintPicture begins a page when none is open;
// EndDoc ends the page and the document, one print job.
class PrinterObject {
public:
    // Paints the picture at its own size, x and y in twips from the page's origin.
    void PaintPicture(const Picture& picture, float x, float y);
    void EndDoc();
    // Drops the job in hand, sending nothing.
    void KillDoc();
};

extern PrinterObject Printer;

} // namespace kv
