/*
 * Looks at a store file from outside the program's own database code: one function searches the
 * kernel's lock table, the other has the sqlite3 command run SQL on the file.
 */
#include "Support/StoreFiles.h"

#include <QFile>
#include <QProcess>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace TestSupport {

bool holdsPosixLock(pid_t pid, const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // The lock table names a file by device and inode, not by path.
    const QByteArray file = QByteArray::number(quint64(info.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    // "1: POSIX  ADVISORY  READ 5009 fe:00:10952953 124 124"; a waiter's line has "->".
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8 || fields.at(1) != "POSIX" || fields.contains("->"))
            continue;
        // Device numbers are hexadecimal and the inode is decimal: in fe:00:10952953 the major
        // number is 254.
        const QList<QByteArray> where = fields.at(5).split(':');
        if (fields.at(4).toLongLong() == pid && where.size() == 3 && where.at(2) == file
            && where.at(0).toUInt(nullptr, 16) == major(info.st_dev)
            && where.at(1).toUInt(nullptr, 16) == minor(info.st_dev))
            return true;
    }
    return false;
}

std::optional<QString> outsideSqlite(const QString& store, const QString& sql, QString* failure)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), store, sql});
    // A run longer than 60 seconds, a crash and a nonzero exit code all give no output.
    if (!sqlite.waitForFinished(60000) || sqlite.exitStatus() != QProcess::NormalExit || sqlite.exitCode() != 0) {
        if (failure)
            *failure = sqlite.errorString() + QLatin1Char(' ') + QString::fromUtf8(sqlite.readAllStandardError());
        return std::nullopt;
    }
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

} // namespace TestSupport
