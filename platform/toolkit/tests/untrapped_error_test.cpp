// SPDX-License-Identifier: MIT
// What no handler traps reaches the event dispatch: one box that says what could not be done,
// why, and the error's number last; then the program goes on.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <fakes.h>
#include <gtest/gtest.h>
#include <kv/app.h>
#include <kv/error.h>
#include <kv/msgbox.h>
#include <kv/program.h>
#include <functional>
#include <new>
#include <stdexcept>

namespace {

// Sends failing handlers through dispatch() and reads the message box that comes of each. Two
// tests use fake services, which record a box's prompt, buttons and title without showing it. The
// last one opens the real box, which holds up dispatch() until a timer set beforehand has read and
// accepted it.
class UntrappedError : public ::testing::Test {
protected:
    // MsgBox() falls back on the application's title when it is given none, as dispatch() does, so
    // the title has to be known.
    void SetUp() override { kv::App.setTitle("Korvanel"); }
};

// The handlers reach each catch branch of asError(): a toolkit error, a lack of memory, another
// standard exception, whose own text is added in brackets, and a thrown number, which has no text
// to add.
TEST_F(UntrappedError, EveryKindOfFailureBecomesOneExclamationBox)
{
    const struct {
        const char* name;
        std::function<void()> handler;
        const char* prompt;
    } cases[] = {
        { "an error whose site tells what failed",
            [] {
                throw kv::Error(kv::ErrorNumber::InvalidPicture)
                    .explain("The picture on the clipboard could not be shown", "it is damaged or of an unknown kind");
            },
            "The picture on the clipboard could not be shown: it is damaged or of an unknown kind. (Error 481: Invalid "
            "picture)" },
        { "an error that says nothing more", [] { kv::raise(kv::ErrorNumber::Overflow); },
            "The command could not be completed: a number was too large. (Error 6: Overflow)" },
        { "std::bad_alloc", [] { throw std::bad_alloc(); },
            "The command could not be completed: there is not enough memory. (Error 7: Out of memory)" },
        { "another standard exception", [] { throw std::runtime_error("a fault of some library"); },
            "The command could not be completed: an internal fault stopped it (a fault of some library). (Error 51: "
            "Internal error)" },
        { "a thrown number", [] { throw 42; },
            "The command could not be completed: an internal fault stopped it. (Error 51: Internal error)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New fakes for each case start with no boxes, so the count of one belongs to this handler
        // alone.
        kv::test::FakeServices fakes;
        kv::dispatch(c.handler);
        ASSERT_EQ(fakes.dialogs->boxes.size(), 1u);
        EXPECT_EQ(fakes.dialogs->boxes[0].prompt, c.prompt);
        EXPECT_EQ(fakes.dialogs->boxes[0].buttons, kv::vbOKOnly | kv::vbExclamation);
        EXPECT_EQ(fakes.dialogs->boxes[0].title, "Korvanel");
        // The dispatch goes on: the next handler runs as usual.
        bool ran = false;
        kv::dispatch([&] { ran = true; });
        EXPECT_TRUE(ran);
        // Still one: a handler that succeeds adds no box.
        EXPECT_EQ(fakes.dialogs->boxes.size(), 1u);
    }
}

// Explanations fill only what is still blank. The first call gives what failed but no reason; the
// second gives both, and only its reason is used.
TEST_F(UntrappedError, TheFirstSiteThatCanTellExplainsIt)
{
    kv::test::FakeServices fakes;
    kv::dispatch([] {
        try {
            kv::raise(kv::ErrorNumber::OutOfMemory);
        } catch (kv::Error& error) {
            error.explain("The picture could not be copied");
            try {
                // A bare throw passes on the same object, and catching by reference keeps the text
                // added on the way.
                throw;
            } catch (kv::Error& again) {
                again.explain("Something else could not be done", "the reason comes from here");
                throw;
            }
        }
    });
    ASSERT_EQ(fakes.dialogs->boxes.size(), 1u);
    EXPECT_EQ(fakes.dialogs->boxes[0].prompt,
        "The picture could not be copied: the reason comes from here. (Error 7: Out of memory)");
}

TEST_F(UntrappedError, TheDesktopShowsItWithTheExclamationIcon)
{
    kv::useDesktopServices();
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        box->accept();
    });
    kv::dispatch([] { kv::raise(kv::ErrorNumber::PathFileAccess); });
    EXPECT_EQ(text.toStdString(),
        "The command could not be completed: the file could not be read. (Error 75: Path/File access error)");
    EXPECT_EQ(title.toStdString(), "Korvanel");
    // Qt's name for the exclamation icon is Warning.
    EXPECT_EQ(icon, QMessageBox::Warning);
}

} // namespace
