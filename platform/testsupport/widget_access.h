// SPDX-License-Identifier: MIT
// Test-only access from the toolkit's controls to the Qt widgets behind them.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <kv/control.h>
#include <kv/form.h>
#include <kv/menu.h>
#include <kv/picture.h>
#include <vector>

class QWidget;
class QMainWindow;
class QAction;

namespace kv::test {

QWidget* widgetOf(const Control& control);
QMainWindow* windowOf(const Form& form);
QAction* actionOf(const Menu& menu);
// What the window shows now, rendered from its widgets.
QImage grab(const Form& form);
// What a control shows, in its own pixels.
QImage grab(const Control& control);
// A bitmap picture of an image made in a test, and a picture's pixels at its own size.
Picture pictureOf(const QImage& image);
QImage imageOf(const Picture& picture);
// A test picture: a colour gradient, so that every part of it can be told apart.
QImage gradient(int width, int height);

} // namespace kv::test
