// SPDX-License-Identifier: MIT
#pragma once
#include <stdexcept>
#include <string>

namespace kv {

// The run-time error numbers that the program's code can meet.
enum class ErrorNumber : int {
    InvalidCall = 5,
    Overflow = 6,
    OutOfMemory = 7,
    DivisionByZero = 11,
    TypeMismatch = 13,
    InternalError = 51,
    FileNotFound = 53,
    PathFileAccess = 75,
    InvalidProperty = 380,
    InvalidPicture = 481,
    PrinterError = 482,
    CommonDialogCancel = 32755,
};

// The toolkit's one error type: raised where the toolkit fails, caught by a handler's trap or,
// failing that, by the event dispatch, which shows it and goes on.
class Error : public std::runtime_error {
public:
    Error(ErrorNumber number, const std::string& text);
    explicit Error(ErrorNumber number);
    ErrorNumber number() const { return m_number; }

    // For the user, when no trap takes the error: what could not be done ("The picture on the
    // clipboard could not be shown") and why ("it is damaged or of an unknown kind"). Empty where
    // the raising site cannot tell; the first site that can tell fills them.
    const std::string& failed() const { return m_failed; }
    const std::string& reason() const { return m_reason; }
    Error& explain(const std::string& failed, const std::string& reason = {});

private:
    ErrorNumber m_number;
    std::string m_failed;
    std::string m_reason;
};

[[noreturn]] void raise(ErrorNumber number);
[[noreturn]] void raise(ErrorNumber number, const std::string& text);

// The standard text of an error number ("Overflow", "File not found", ...).
std::string errorText(ErrorNumber number);

// Why an error of this number happens, in words for the user ("a number was too large").
std::string errorReason(ErrorNumber number);

// The text of the box that shows an error no trap took: what could not be done, why, and the
// error's number and text last.
std::string untrappedErrorText(const Error& error);

} // namespace kv
