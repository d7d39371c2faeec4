// SPDX-License-Identifier: MIT
#include "kv/error.h"

namespace kv {

// Turns error numbers into words and carries them in the exception that raise throws. An Error
// made from a number alone takes its what() text from errorText, and explain can then add what
// failed and why. untrappedErrorText joins these parts into one message, falling back on a general
// phrase and on errorReason where explain left a gap.
std::string errorText(ErrorNumber number)
{
    switch (number) {
    case ErrorNumber::InvalidCall: return "Invalid procedure call or argument";
    case ErrorNumber::Overflow: return "Overflow";
    case ErrorNumber::OutOfMemory: return "Out of memory";
    case ErrorNumber::DivisionByZero: return "Division by zero";
    case ErrorNumber::TypeMismatch: return "Type mismatch";
    case ErrorNumber::InternalError: return "Internal error";
    case ErrorNumber::FileNotFound: return "File not found";
    case ErrorNumber::PathFileAccess: return "Path/File access error";
    case ErrorNumber::InvalidProperty: return "Invalid property value";
    case ErrorNumber::InvalidPicture: return "Invalid picture";
    case ErrorNumber::PrinterError: return "Printer error";
    case ErrorNumber::CommonDialogCancel: return "Cancel was selected.";
    }
    // Reached by a number that has no case above, as the switch has no default; errorReason ends
    // the same way, so neither runs off its end without a value.
    return "Application-defined or object-defined error";
}

std::string errorReason(ErrorNumber number)
{
    switch (number) {
    case ErrorNumber::InvalidCall: return "the program asked for something that cannot be done";
    case ErrorNumber::Overflow: return "a number was too large";
    case ErrorNumber::OutOfMemory: return "there is not enough memory";
    case ErrorNumber::DivisionByZero: return "a number was divided by zero";
    case ErrorNumber::TypeMismatch: return "a value was of the wrong kind";
    case ErrorNumber::InternalError: return "an internal fault stopped it";
    case ErrorNumber::FileNotFound: return "the file was not found";
    case ErrorNumber::PathFileAccess: return "the file could not be read";
    case ErrorNumber::InvalidProperty: return "a setting was given a value that it cannot take";
    case ErrorNumber::InvalidPicture: return "the picture is damaged or of an unknown kind";
    case ErrorNumber::PrinterError: return "the printer could not be reached";
    case ErrorNumber::CommonDialogCancel: return "it was cancelled";
    }
    return "an unexpected error stopped it";
}

// An unexplained Overflow reads "The command could not be completed: a number was too large.
// (Error N: Overflow)", with N its number. Reasons start in lower case and have no full stop
// because they land in mid-sentence.
std::string untrappedErrorText(const Error& error)
{
    const std::string failed = error.failed().empty() ? "The command could not be completed" : error.failed();
    const std::string reason = error.reason().empty() ? errorReason(error.number()) : error.reason();
    return failed + ": " + reason + ". (Error " + std::to_string(int(error.number())) + ": " + error.what() + ")";
}

// The first non-empty text stays: a later call, say from a handler further out, fills only what is
// still empty. The two texts are kept independently, so one call may give the failure and another
// the reason.
Error& Error::explain(const std::string& failed, const std::string& reason)
{
    if (m_failed.empty())
        m_failed = failed;
    if (m_reason.empty())
        m_reason = reason;
    return *this;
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

void raise(ErrorNumber number) { throw Error(number); }
void raise(ErrorNumber number, const std::string& text) { throw Error(number, text); }

} // namespace kv
