/*
 * Binds one key sequence to two buttons of the same window and checks that a single window action
 * carries it, clicks whichever button can be used at the time, and is disabled once neither can.
 */
#include "Components/Base/WindowShortcuts.h"

#include <QAction>
#include <QMainWindow>
#include <QPushButton>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>


namespace {

TEST(WindowShortcuts, OneWindowActionPerShortcutEnabledWithItsButton)
{
    QMainWindow window;
    auto* host = new QWidget(&window);
    window.setCentralWidget(host);
    auto* first = new QPushButton(QStringLiteral("Toggle sidebar"), host);
    auto* second = new QPushButton(QStringLiteral("Toggle sidebar"), host);
    second->move(0, 40);
    int clicks = 0;
    QObject::connect(first, &QPushButton::clicked, [&] { ++clicks; });
    // Adds ten where the first button adds one, so the total tells which button was clicked: 1
    // after the first trigger, 11 once the second has taken over.
    QObject::connect(second, &QPushButton::clicked, [&] { clicks += 10; });
    const QKeySequence ctrlS(Qt::CTRL | Qt::Key_S);
    WindowShortcuts::bind(first, ctrlS);
    WindowShortcuts::bind(second, ctrlS);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    int bound = 0;
    for (QAction* action : window.findChildren<QAction*>())
        bound += action->shortcuts().contains(ctrlS) ? 1 : 0;
    EXPECT_EQ(bound, 1);
    EXPECT_TRUE(window.findChildren<QShortcut*>().isEmpty());
    QAction* action = WindowShortcuts::of(&window).action(ctrlS);
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    EXPECT_EQ(clicks, 1);

    first->hide();
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    EXPECT_EQ(clicks, 11);
    // The first button is hidden by now, so disabling the second leaves the action nothing to
    // click.
    second->setEnabled(false);
    EXPECT_FALSE(action->isEnabled());
}

} // namespace
