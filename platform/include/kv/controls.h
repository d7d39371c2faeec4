// SPDX-License-Identifier: MIT
// The simple controls of a window definition: scroll bars, buttons, labels, images, lines, timers.
#pragma once
#include "color.h"
#include "control.h"
#include "font.h"
#include "picture.h"
#include <cstdint>
#include <memory>
#include <string>

namespace kv {

struct ScrollBarSettings {
    Place place;
    std::int16_t smallChange = 1;
    std::int16_t largeChange = 1;
    std::int16_t min = 0;
    std::int16_t max = 32767;
    std::int16_t value = 0;
    int tabIndex = 0;
};

enum class Orientation { Horizontal, Vertical };

// A 16-bit scroll bar. Scroll comes while the thumb is dragged; Change after Value changed (an
// arrow, the track, a key, the end of a drag, or a Max written below Value).
class ScrollBar : public Control {
public:
    ScrollBar(Container& holder, Orientation orientation, const ScrollBarSettings& settings);
    ~ScrollBar() override;

    std::int16_t Value() const;
    void setValue(std::int16_t value);
    std::int16_t Max() const;
    void setMax(std::int16_t value);
    std::int16_t Min() const;
    std::int16_t SmallChange() const;
    std::int16_t LargeChange() const;

    Event Scroll;
    Event Change;

    struct Impl;

private:
    std::unique_ptr<Impl> m_bar;
};

class HScrollBar : public ScrollBar {
public:
    HScrollBar(Container& holder, const ScrollBarSettings& s) : ScrollBar(holder, Orientation::Horizontal, s) {}
};
class VScrollBar : public ScrollBar {
public:
    VScrollBar(Container& holder, const ScrollBarSettings& s) : ScrollBar(holder, Orientation::Vertical, s) {}
};

struct CommandButtonSettings {
    Place place;
    std::string caption;               // '&' marks the access key
    int style = 0;                     // 1: graphical, showing its picture
    Picture picture;
    std::string toolTipText;
    bool isDefault = false;            // Enter presses it while no other button has the focus
    bool isCancel = false;             // Esc presses it
    int tabIndex = 0;
};

class CommandButton : public Control {
public:
    CommandButton(Container& holder, const CommandButtonSettings& settings);
    ~CommandButton() override;
    std::string Caption() const;
    void setFocus();
    bool hasFocus() const;

    Event Click;
};

struct LabelSettings {
    Place place;
    std::string caption;
    int alignment = 0;                 // 0 left, 1 right, 2 centre
    int backStyle = 1;                 // 0 transparent, 1 opaque
    Color backColor = colors::buttonFace;
    Color foreColor = colors::buttonText;
    Font font;
    int tabIndex = 0;
};

class Label : public Control {
public:
    Label(Container& holder, const LabelSettings& settings);
    ~Label() override;
    std::string Caption() const;
    void setCaption(const std::string& caption);
};

struct ImageSettings {
    Place place;
    Picture picture;
};

// An image control: shows its picture at its own size, not stretched.
class Image : public Control {
public:
    Image(Container& holder, const ImageSettings& settings);
    ~Image() override;
    Picture picture() const;
};

struct LineSettings {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0; // twips
    Color borderColor = colors::black;
    int borderWidth = 1;
    int borderStyle = 1;               // 1 solid, 6 inside solid
};

class Line : public Control {
public:
    Line(Container& holder, const LineSettings& settings);
    ~Line() override;
};

// A timer: Timer comes every Interval milliseconds from creation, on the user-interface thread;
// ticks missed while the thread was busy are lost.
class Timer {
public:
    Timer(Container& holder, int intervalMs, bool enabled = true);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    int Interval() const;
    bool Enabled() const;

    Event Tick; // the control's Timer event

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace kv
