// SPDX-License-Identifier: MIT
#include "kv/printer.h"
#include "kv/services.h"

namespace kv {

// Hands the program's printer calls straight to the printer service in force, looked up afresh at
// each call.
PrinterObject Printer;

void PrinterObject::PaintPicture(const Picture& picture, float x, float y)
{
    services().printer->paintPicture(picture, x, y);
}

void PrinterObject::EndDoc() { services().printer->endDoc(); }
void PrinterObject::KillDoc() { services().printer->abortDoc(); }

} // namespace kv
