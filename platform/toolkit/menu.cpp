// SPDX-License-Identifier: MIT
#include "menu_p.h"
#include "form_p.h"
#include "kv/program.h"
#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace kv {

Menu::Menu(Form& form, const std::string& caption)
    : m_impl(std::make_unique<Impl>())
{
    QMenuBar* bar = form.formImpl().window->menuBar();
    m_impl->menu = bar->addMenu(QString::fromStdString(caption));
    m_impl->action = m_impl->menu->menuAction();
}

Menu::Menu(Menu& menu, const std::string& caption, const std::string& shortcut)
    : m_impl(std::make_unique<Impl>())
{
    QMenu* parent = menu.m_impl->menu;
    if (caption == "-") {
        m_impl->action = parent->addSeparator();
        return;
    }
    QAction* action = parent->addAction(QString::fromStdString(caption));
    m_impl->action = action;
    if (!shortcut.empty()) {
        action->setShortcut(QKeySequence(QString::fromStdString(shortcut)));
        // The window's shortcuts work whichever control has the focus.
        action->setShortcutContext(Qt::WindowShortcut);
        parent->parentWidget()->window()->addAction(action);
    }
    QObject::connect(action, &QAction::triggered, action, [this] {
        // Qt flips a checkable item before it tells us; the handler does its own flipping.
        if (m_impl->action->isCheckable())
            m_impl->action->setChecked(m_impl->checked);
        dispatch(Click);
    });
}

Menu::~Menu()
{
    if (m_impl->menu)
        delete m_impl->menu.data();
    else if (m_impl->action)
        delete m_impl->action.data();
}

std::string Menu::Caption() const { return m_impl->action ? m_impl->action->text().toStdString() : std::string(); }

std::int16_t Menu::Checked() const { return m_impl->checked ? -1 : 0; }

void Menu::setChecked(std::int16_t checked)
{
    m_impl->checked = checked != 0;
    // An unchecked item shows no box, as a plain item.
    m_impl->action->setCheckable(m_impl->checked);
    m_impl->action->setChecked(m_impl->checked);
}

} // namespace kv
