// SPDX-License-Identifier: MIT
#pragma once
#include "color.h"
#include "control.h"
#include "font.h"
#include "picture.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kv {

struct FormSettings {
    std::string caption;
    Color backColor = colors::buttonFace;
    Place inner;                       // stored inner area, twips (left and top on the screen)
    int windowState = 0;               // 0 normal, 2 maximized
    int borderStyle = 2;               // 2 sizable, 3 fixed dialog
    bool minButton = true, maxButton = true;
    bool showInTaskbar = true;
    int startUpPosition = 0;           // 2: centred on the screen at each load
    bool autoRedraw = false;
    ScaleMode scaleMode = ScaleMode::Twips;
    float scaleWidth = 0, scaleHeight = 0; // with ScaleMode::User: the inner area in user units
    int mousePointer = 0;              // 4: the icon pointer
    Picture icon;
    Font font;
};

class Menu;

// A window. A window class is used through its one default instance (DefaultInstance): loading
// constructs it from its definition and runs Form_Load; unloading destroys it.
class Form : public Container {
public:
    explicit Form(const FormSettings& settings);
    ~Form() override;

    virtual void Form_Load() {}

    // Shows the window modeless, or brings it to the front.
    void Show();
    // Unloads this window (deferred destruction, so a handler may unload its own window).
    void Unload();

    std::string Caption() const;
    void setCaption(const std::string& caption);
    float ScaleWidth() const;
    float ScaleHeight() const;
    std::intptr_t hWnd() const;

    // Set by the default instance: how this window unloads itself.
    void setUnloader(std::function<void()> unloader) { m_unloader = std::move(unloader); }
    struct Impl;
    Impl& formImpl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
    std::function<void()> m_unloader;
};

namespace detail {
// Loaded windows are counted; the program ends when none is left.
void formLoaded();
void formUnloaded();
// Destroys an unloaded window once the running handler has returned.
void destroyLater(std::unique_ptr<Form> form);
} // namespace detail

// The default instance of a window class, named by the class: created on first use.
template <class F>
class DefaultInstance {
public:
    bool isLoaded() const { return m_form != nullptr; }
    // Loads the window if needed (its Form_Load runs) and returns it.
    F& get()
    {
        if (!m_form)
            load();
        return *m_form;
    }
    F* operator->() { return &get(); }
    void Show() { get().Show(); }
    // Unload of a window that is not loaded does nothing.
    void Unload()
    {
        if (!m_form)
            return;
        m_form->Form::setUnloader({});
        detail::destroyLater(std::unique_ptr<Form>(m_form.release()));
    }

private:
    void load()
    {
        m_form = std::make_unique<F>();
        m_form->Form::setUnloader([this] { Unload(); });
        m_form->Form_Load();
    }
    std::unique_ptr<F> m_form;
};

template <class F>
void Unload(DefaultInstance<F>& instance)
{
    instance.Unload();
}

} // namespace kv
