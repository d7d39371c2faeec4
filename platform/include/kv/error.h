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

private:
    ErrorNumber m_number;
};

[[noreturn]] void raise(ErrorNumber number);
[[noreturn]] void raise(ErrorNumber number, const std::string& text);

// The standard text of an error number ("Overflow", "File not found", ...).
std::string errorText(ErrorNumber number);

} // namespace kv
