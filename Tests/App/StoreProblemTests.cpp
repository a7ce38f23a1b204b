// A store the program cannot open: a window says what is wrong and where the
// file is, stays until it is closed, and the folder is left exactly as it was.
#include "App/StoreProblemWindow.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

QString storePath() { return ModelConfiguration::defaultStorePath(); }

// Every file of the folder with its mode and a hash of its bytes.
QStringList folderState()
{
    QStringList state;
    const QDir folder = QFileInfo(storePath()).absoluteDir();
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile file(entry.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        struct stat info {};
        ::stat(QFile::encodeName(entry.absoluteFilePath()).constData(), &info);
        state << entry.fileName() + u' ' + QString::number(info.st_mode, 8) + u' '
                     + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }
    return state;
}

void makeStore()
{
    DataManager store = DataManager::make(false);
    (void)store;
}

void sqlite(const char* statement)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(storePath()).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

void rewrite(qint64 at, const QByteArray& bytes, std::optional<qint64> size = std::nullopt)
{
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    if (size) {
        ASSERT_TRUE(file.resize(*size));
    }
    file.seek(at);
    file.write(bytes);
}

struct Damage {
    const char* name;
    void (*make)();
    const char* says;
};

// Opens the store as the program starts, closing the window that shows with
// the mouse; gives the exit code and the window's text.
std::pair<std::optional<int>, QString> openAndClose(const QString& screenshot)
{
    QString shown;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        closer.stop();
        shown = box->text();
        TestSupport::saveScreenshot(box, screenshot);
        QTest::mouseClick(box->button(QMessageBox::Close), Qt::LeftButton);
    });
    closer.start();
    const std::optional<int> exitCode = StoreProblemWindow::openStoreOrShowWhy([] { makeStore(); });
    closer.stop();
    return {exitCode, shown};
}

void freshFolder()
{
    QDir(QFileInfo(storePath()).absolutePath()).removeRecursively();
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
}

TEST(StoreProblem, AStoreThatCannotBeOpenedIsShownAndLeftAsItWas)
{
    const Damage damages[] = {
        {"truncated", [] { makeStore(); rewrite(0, {}, 1000); }, "damaged or is not a Velbin store"},
        {"zeroed header", [] { makeStore(); rewrite(0, QByteArray(100, '\0')); }, "damaged or is not a Velbin store"},
        {"newer version", [] { makeStore(); sqlite("PRAGMA user_version=999"); }, "newer version of Velbin"},
        {"another program's database", [] { sqlite("CREATE TABLE other(x)"); }, "damaged or is not a Velbin store"},
        {"not a database at all", [] { rewrite(0, QByteArray("plain text, no store\n")); },
         "damaged or is not a Velbin store"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        freshFolder();
        damage.make();
        // As another program or an older copy left it: readable by others too.
        ::chmod(QFile::encodeName(storePath()).constData(), 0644);
        const QStringList before = folderState();

        const auto [exitCode, shown] = openAndClose(QStringLiteral("app-store-problem-light"));

        EXPECT_EQ(exitCode, std::optional<int>(1));
        EXPECT_TRUE(shown.contains(QString::fromLatin1(damage.says))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("The file is ") + storePath())) << shown.toStdString();
        EXPECT_EQ(folderState(), before);
    }
}

// A store on a file system mounted read-only (permissions do not hold back
// root, a mount does): said, and the folder left as it was.
TEST(StoreProblem, AStoreThatCannotBeWrittenIsShownAndLeftAsItWas)
{
    freshFolder();
    const QByteArray folder = QFile::encodeName(QFileInfo(storePath()).absolutePath());
    if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=8m") != 0)
        GTEST_SKIP() << "cannot mount a file system here";
    const std::unique_ptr<const char, void (*)(const char*)> unmount(folder.constData(),
                                                                     [](const char* p) { ::umount2(p, MNT_DETACH); });
    makeStore();
    ASSERT_EQ(::mount("tmpfs", folder.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=8m"), 0);
    const QStringList before = folderState();

    const auto [exitCode, shown] = openAndClose(QStringLiteral("app-store-read-only-light"));

    EXPECT_EQ(exitCode, std::optional<int>(1));
    EXPECT_TRUE(shown.contains(QStringLiteral("cannot be written"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("The file is ") + storePath())) << shown.toStdString();
    EXPECT_EQ(folderState(), before);
}

// A store that opens shows nothing and starts the program.
TEST(StoreProblem, AStoreThatOpensShowsNoWindow)
{
    EXPECT_EQ(StoreProblemWindow::openStoreOrShowWhy([] { makeStore(); }), std::nullopt);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
