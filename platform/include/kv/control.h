// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace kv {

namespace detail {
struct ControlImpl;
struct ContainerImpl;
} // namespace detail

// An event of a control: the handler that the window wires to it, run by the toolkit's dispatch.
using Event = std::function<void()>;

// Stored places and sizes of a window definition, in twips.
struct Place {
    float left = 0, top = 0, width = 0, height = 0;
};

inline constexpr float twipsPerPixel = 15.0f;

class Container;

// Every control: a place and size in its holder's scale, visibility and tab order.
class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    float Left() const;
    float Top() const;
    float Width() const;
    float Height() const;
    void setLeft(float value);
    void setTop(float value);
    void setWidth(float value);
    void setHeight(float value);
    // Move with left and top only; the size stays.
    void Move(float left, float top);
    void Move(float left, float top, float width, float height);

    bool Visible() const;
    void setVisible(bool visible);
    void setToolTipText(const std::string& text);
    // Position 0 brings the control in front of its siblings.
    void ZOrder(int position = 0);

    Container& holder() const { return *m_holder; }
    detail::ControlImpl& impl() const { return *m_impl; }

protected:
    // Takes the widget that the derived control made; place is in twips as stored.
    Control(Container& holder, std::unique_ptr<detail::ControlImpl> impl, const Place& place);
    // Applies the stored place (derived controls call this once the widget is complete).
    void applyPlace();
    virtual void placeChanged() {}

private:
    Container* m_holder;
    std::unique_ptr<detail::ControlImpl> m_impl;
    float m_left, m_top, m_width, m_height;
};

// A window, picture box or user control that holds controls and has a scale of its own.
class Container {
public:
    virtual ~Container();
    // Units of this container's scale per pixel, across and down (twips: 15, pixels: 1).
    float unitsPerPixelX() const { return m_unitsX; }
    float unitsPerPixelY() const { return m_unitsY; }
    detail::ContainerImpl& containerImpl() const { return *m_containerImpl; }

protected:
    Container();
    void setScale(float unitsX, float unitsY) { m_unitsX = unitsX; m_unitsY = unitsY; }
    void setContainerImpl(std::unique_ptr<detail::ContainerImpl> impl);

private:
    std::unique_ptr<detail::ContainerImpl> m_containerImpl;
    float m_unitsX = twipsPerPixel, m_unitsY = twipsPerPixel;
};

enum class ScaleMode : int { User = 0, Twips = 1, Pixels = 3 };

} // namespace kv
