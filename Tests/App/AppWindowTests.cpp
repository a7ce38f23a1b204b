/*
 * Shows a real AppWindow and checks its title, its smallest allowed width and height, and saves a
 * picture of it.
 */
#include "App/AppWindow.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST(AppWindow, opensTitledAtLeastMinimumSize)
{
    AppWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velbin"));
    EXPECT_GE(window.width(), AppWindow::minimumWidth);
    EXPECT_GE(window.height(), AppWindow::minimumHeight);
    TestSupport::saveScreenshot(&window, QStringLiteral("AppWindow"));
}
