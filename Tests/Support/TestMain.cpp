// Entry point of every test program: a QApplication on the offscreen platform
// with a fixed locale, time zone and style, and a fresh data and settings
// folder, shared-state registry and dependency cache for each test.
#include "Support/TestEnvironment.h"
#include "Support/ReadableText.h"

#include "Arch/Dependencies.h"
#include "Arch/Issue.h"
#include "Arch/Testing.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QElapsedTimer>
#include <QLocale>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <time.h>

namespace {

std::unique_ptr<QTemporaryDir> g_testDir;
// The scope a test body runs in: it reads the test values (or what it
// overrides with withDependencies). Helpers that spin the event loop lift it.
const arch::DependencyValues g_testValues;
std::unique_ptr<arch::DependencyScope> g_testScope;

class FreshEnvironment : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        g_testDir = std::make_unique<QTemporaryDir>();
        const QString root = g_testDir->path();
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
        QDir().mkpath(root + QStringLiteral("/data"));
        QDir().mkpath(root + QStringLiteral("/config"));
        QDir().mkpath(root + QStringLiteral("/runtime"));
        QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));
        arch::testing::resetForTest();
        g_testScope = std::make_unique<arch::DependencyScope>(g_testValues);
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        g_testScope.reset();
        arch::testing::resetForTest();
        g_testDir.reset();
    }
};

} // namespace

namespace TestSupport {

QString testRoot()
{
    return g_testDir ? g_testDir->path() : QString();
}

void drawChildWindows(QWidget* widget, QPixmap& shot)
{
    // Sheets and dialogs over it are windows of their own, which neither grab() nor render() draws.
    QPainter painter(&shot);
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (child->isWindow() && child->isVisible())
            child->render(&painter, child->mapToGlobal(QPoint(0, 0)) - origin, QRegion(),
                          QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

void saveScreenshot(QWidget* widget, const QString& name)
{
    if (!widget)
        return;
    QPixmap shot = widget->grab();
    drawChildWindows(widget, shot);
    // Every picture is also read: each text it shows must stand out from what is behind it.
    expectReadableText(widget, shot.toImage(), name);
    const QString dir = qEnvironmentVariable("VELBIN_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool waitUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    const arch::NoDependencyScope unscoped;
    while (!predicate()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace TestSupport

int main(int argc, char** argv)
{
    qputenv("TZ", "America/New_York");
    tzset();
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LC_ALL", "en_US.UTF-8");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_HASH_SEED", "0");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QCoreApplication::setOrganizationName(QStringLiteral("velbin"));
    QCoreApplication::setApplicationName(QStringLiteral("velbin"));

    testing::InitGoogleTest(&argc, argv);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new FreshEnvironment);
    arch::setDependencyMode(arch::DependencyMode::test);
    arch::setIssueHandler([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
    return RUN_ALL_TESTS();
}
