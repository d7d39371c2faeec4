// SPDX-License-Identifier: MIT
#include "form_p.h"
#include "picture_p.h"
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QPixmap>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <vector>

namespace kv {

void FormWindow::closeEvent(QCloseEvent* event)
{
    // The close box unloads this window alone.
    event->accept();
    if (onClose) {
        auto close = onClose;
        close();
    }
}

namespace {
// The icon pointer: a small square within a square, its hot spot in the middle.
QCursor iconPointer()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawRect(1, 1, 13, 13);
    painter.fillRect(5, 5, 6, 6, Qt::black);
    painter.end();
    return QCursor(pixmap, 8, 8);
}
} // namespace

void FormSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), back);
}

namespace {

// The definition's tab order: controls that take the focus, by their tab index (labels hold
// places in it but never take the focus). The first of them that is visible gets the focus
// when the window is first shown; Tab passes over hidden ones.
void applyTabOrder(QWidget* surface)
{
    std::vector<std::pair<int, QWidget*>> order;
    for (QWidget* child : surface->findChildren<QWidget*>()) {
        const QVariant index = child->property("kvTabIndex");
        if (index.isValid() && (child->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            order.emplace_back(index.toInt(), child);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1].second, order[i].second);
    const auto first = std::find_if(order.begin(), order.end(), [surface](const auto& c) { return c.second->isVisibleTo(surface); });
    if (first != order.end())
        first->second->setFocus(Qt::OtherFocusReason);
}

} // namespace

void Form::Impl::hideNow()
{
    if (window)
        window->hide();
    // The unload has been counted; destroying the window later must not count it again.
    counted = false;
}

Form::Form(const FormSettings& settings)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->settings = settings;
    auto* window = new FormWindow;
    m_impl->window = window;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* surface = new FormSurface(window);
    surface->back = detail::toQColor(settings.backColor);
    surface->setAutoFillBackground(false);
    window->setCentralWidget(surface);
    m_impl->surface = surface;
    window->setWindowTitle(QString::fromStdString(settings.caption));
    if (!settings.icon.isEmpty())
        window->setWindowIcon(QIcon(QPixmap::fromImage(settings.icon.data()->fullImage())));
    if (settings.mousePointer == 4)
        surface->setCursor(iconPointer());
    if (!settings.font.name.empty())
        window->setFont(detail::toQFont(settings.font, window->font()));

    const QSize inner(int(settings.inner.width / twipsPerPixel), int(settings.inner.height / twipsPerPixel));
    Qt::WindowFlags flags = Qt::Window;
    if (settings.borderStyle == 3) {
        flags = (settings.showInTaskbar ? Qt::Dialog : Qt::Tool) | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
        surface->setFixedSize(inner);
        // A fixed dialog frame: the window keeps the size of its client area.
        window->layout()->setSizeConstraint(QLayout::SetFixedSize);
    } else {
        surface->resize(inner);
        if (!settings.minButton || !settings.maxButton) {
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
            if (settings.minButton)
                flags |= Qt::WindowMinimizeButtonHint;
            if (settings.maxButton)
                flags |= Qt::WindowMaximizeButtonHint;
        }
    }
    window->setWindowFlags(flags);
    window->move(int(settings.inner.left / twipsPerPixel), int(settings.inner.top / twipsPerPixel));

    if (settings.scaleMode == ScaleMode::Pixels)
        setScale(1, 1);
    else if (settings.scaleMode == ScaleMode::User && settings.scaleWidth > 0 && settings.scaleHeight > 0)
        setScale(settings.scaleWidth / float(inner.width()), settings.scaleHeight / float(inner.height()));
    setContainerImpl(std::make_unique<detail::ContainerImpl>(surface));

    window->onClose = [this] {
        if (m_unloader)
            m_unloader();
    };
    m_impl->counted = true;
    detail::formLoaded();
}

Form::~Form()
{
    if (m_impl->counted)
        detail::formUnloaded();
    delete m_impl->window;
}

void Form::Show()
{
    FormWindow* window = m_impl->window;
    if (window->isVisible()) {
        // A window that the window manager minimized (even one without a minimize button, and
        // the About dialog has no taskbar button to bring it back) comes back as it was.
        if (window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
        return;
    }
    // The restored size is the stored inner area below the menu bar.
    if (!m_impl->shownOnce && m_impl->settings.borderStyle != 3) {
        const QSize inner(int(m_impl->settings.inner.width / twipsPerPixel), int(m_impl->settings.inner.height / twipsPerPixel));
        window->resize(inner.width(), inner.height() + (window->menuWidget() ? window->menuWidget()->sizeHint().height() : 0));
    }
    if (m_impl->settings.startUpPosition == 2) {
        window->adjustSize();
        // The platform window first, so that the frame is known where the platform tells it.
        window->winId();
        const QRect screen = window->screen() ? window->screen()->availableGeometry() : QRect(0, 0, 800, 600);
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen.center());
        window->move(frame.topLeft());
    }
    if (!m_impl->shownOnce)
        applyTabOrder(m_impl->surface);
    m_impl->shownOnce = true;
    if (m_impl->settings.windowState == 2) {
        const QSize before = m_impl->surface->size();
        window->showMaximized();
        // The window manager answers asynchronously: wait (briefly) for the maximized size, so
        // that whoever reads the inner area next sees it.
        QElapsedTimer clock;
        clock.start();
        const QRect available = window->screen() ? window->screen()->availableGeometry() : QRect();
        while (clock.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
            const QSize now = window->size();
            if (window->isMaximized() && m_impl->surface->size() != before && now.width() >= available.width() - 64
                && now.height() >= available.height() - 160)
                break;
            QThread::msleep(5);
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } else {
        window->show();
    }
    window->raise();
    window->activateWindow();
}

void Form::Unload()
{
    if (m_unloader) {
        auto unloader = m_unloader;
        unloader();
    }
}

std::string Form::Caption() const { return m_impl->window->windowTitle().toStdString(); }
void Form::setCaption(const std::string& caption) { m_impl->window->setWindowTitle(QString::fromStdString(caption)); }

float Form::ScaleWidth() const
{
    if (auto* layout = m_impl->window->layout())
        layout->activate();
    return float(m_impl->surface->width()) * unitsPerPixelX();
}

float Form::ScaleHeight() const
{
    if (auto* layout = m_impl->window->layout())
        layout->activate();
    return float(m_impl->surface->height()) * unitsPerPixelY();
}

std::intptr_t Form::hWnd() const { return std::intptr_t(m_impl->window->winId()); }

} // namespace kv
