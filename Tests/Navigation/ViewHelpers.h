/*
 * Puts a widget on screen in a main window for view tests, and saves pictures of a widget under a
 * light and a dark palette.
 */
#pragma once

#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QMainWindow>
#include <QPalette>
#include <QTest>
#include <QWidget>

namespace NavigationTest {

// Shows the widget as the window's content at the given size.
inline bool shownIn(QMainWindow& window, QWidget* content, QSize size)
{
    // The window takes ownership of the content, so callers pass a new widget and do not delete
    // it.
    window.setCentralWidget(content);
    window.resize(size);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// Light, then dark: <name>.png and <name>-dark.png.
inline void lightAndDark(QWidget* widget, const QString& name)
{
    QApplication::processEvents();
    TestSupport::saveScreenshot(widget, name);
    // The palette belongs to the whole application; without putting it back at the end, later
    // tests would run dark.
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Button, QColor(0x2a, 0x2a, 0x2a));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, Qt::white);
    QApplication::setPalette(dark);
    widget->update();
    QApplication::processEvents();
    TestSupport::saveScreenshot(widget, name + QStringLiteral("-dark"));
    QApplication::setPalette(light);
}

} // namespace NavigationTest
