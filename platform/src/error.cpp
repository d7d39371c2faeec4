// SPDX-License-Identifier: MIT
#include "kv/error.h"

namespace kv {

// Pairs error numbers with their messages and carries both in the Error exception. An Error built
// from a number alone takes its text from here, and a number without a case of its own gets the
// general text after the switch.
std::string errorText(ErrorNumber number)
{
    switch (number) {
    case ErrorNumber::InvalidCall: return "Invalid procedure call or argument";
    case ErrorNumber::Overflow: return "Overflow";
    case ErrorNumber::OutOfMemory: return "Out of memory";
    case ErrorNumber::DivisionByZero: return "Division by zero";
    case ErrorNumber::TypeMismatch: return "Type mismatch";
    case ErrorNumber::FileNotFound: return "File not found";
    case ErrorNumber::PathFileAccess: return "Path/File access error";
    case ErrorNumber::InvalidProperty: return "Invalid property value";
    case ErrorNumber::InvalidPicture: return "Invalid picture";
    case ErrorNumber::PrinterError: return "Printer error";
    case ErrorNumber::CommonDialogCancel: return "Cancel was selected.";
    }
    return "Application-defined or object-defined error";
}

Error::Error(ErrorNumber number, const std::string& text)
    : std::runtime_error(text)
    , m_number(number)
{
}

Error::Error(ErrorNumber number)
    : Error(number, errorText(number))
{
}

// Never returns, so functions such as decodeBitmap can end in it where they have no value to give.
void raise(ErrorNumber number) { throw Error(number); }
void raise(ErrorNumber number, const std::string& text) { throw Error(number, text); }

} // namespace kv
