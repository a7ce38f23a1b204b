#include "Components/Base/SteadyScrollBar.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>

namespace {

// What the window shows of `widget` on the screen, as it was last painted there.
QImage onScreen(QWidget* widget)
{
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(widget->window()->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The bar of a scrolled page shows its handle where it is after each change of the page's
// length or place: a change that moves the handle or reaches an end is painted.
TEST(SteadyScrollBar, TheBarOnScreenIsTheBarAfterEachChangeOfThePage)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* scroll = new QScrollArea(&window);
    scroll->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, scroll));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* page = new QWidget;
    page->setFixedSize(200, 2000);
    scroll->setWidget(page);
    layout->addWidget(scroll);
    window.resize(260, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QScrollBar* bar = scroll->verticalScrollBar();
    auto shownAsIs = [&] {
        return TestSupport::waitUntil([&] {
            return onScreen(bar) == bar->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        });
    };
    ASSERT_TRUE(shownAsIs());

    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"a row longer", [&] { page->setFixedHeight(page->height() + 30); }},
        {"twice as long", [&] { page->setFixedHeight(page->height() * 2); }},
        {"scrolled a little", [&] { bar->setValue(bar->value() + 40); }},
        {"scrolled to the end", [&] { bar->setValue(bar->maximum()); }},
        {"a row shorter at the end", [&] { page->setFixedHeight(page->height() - 30); }},
        {"much shorter", [&] { page->setFixedHeight(600); }},
        {"back at the top", [&] { bar->setValue(0); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        EXPECT_TRUE(shownAsIs());
    }
}

} // namespace
