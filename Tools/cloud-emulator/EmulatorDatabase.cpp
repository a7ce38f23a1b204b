/*
 * Wraps one SQLite connection that the object owns from construction to destruction. Statements
 * without parameters go through exec(), while query() binds values, steps through the result and
 * returns the rows as QVariants, and scalar() reduces that to one value. SQLite failures in
 * opening, preparing, binding, stepping or exec() become an EmulatorError with status 500. Nothing
 * here opens a transaction, so a caller that needs several calls to be atomic has to issue BEGIN
 * and COMMIT itself.
 */
#include "cloud-emulator/EmulatorDatabase.h"

#include "cloud-emulator/CloudEmulator.h"

#include <QFile>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the connection's latest error, so call it before any other SQLite call on db can replace
// that message.
[[noreturn]] void fail(sqlite3* db, const char* what)
{
    throw EmulatorError(500, QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(sqlite3_errmsg(db))),
                        QStringLiteral("INTERNAL"));
}

} // namespace

EmulatorDatabase::EmulatorDatabase(const QString& path)
{
    // The file holds password hashes and refresh tokens: the owner's alone.
    // SQLite gives its journal files the mode of the database file.
    if (path != QLatin1String(":memory:") && !path.isEmpty()) {
        const QByteArray name = QFile::encodeName(path);
        // Creating the file before SQLite does means it never exists with a wider mode; fchmod
        // then narrows a file that was already there.
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
        }
        // These exist only if an earlier connection left them behind, so a failing chmod is
        // ignored.
        for (const char* suffix : {"-wal", "-shm"})
            ::chmod((name + suffix).constData(), 0600);
    }
    if (sqlite3_open(QFile::encodeName(path).constData(), &m_db) != SQLITE_OK)
        fail(m_db, "open");
    sqlite3_busy_timeout(m_db, 5000);
    exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;"));
}

EmulatorDatabase::~EmulatorDatabase()
{
    sqlite3_close(m_db);
}

void EmulatorDatabase::exec(const QString& sql)
{
    char* message = nullptr;
    // Runs several statements separated by semicolons and stops at the first failure; outside a
    // transaction, the earlier ones stay applied.
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : "error");
        sqlite3_free(message);
        throw EmulatorError(500, QStringLiteral("exec: ") + text, QStringLiteral("INTERNAL"));
    }
}

std::vector<EmulatorDatabase::Row> EmulatorDatabase::query(const QString& sql, const QVariantList& binds)
{
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
        fail(m_db, "prepare");
    // Finalizes the statement on return and on a throw alike; an unfinalized one would make
    // sqlite3_close() refuse to close.
    struct Finalize {
        sqlite3_stmt* s;
        ~Finalize() { sqlite3_finalize(s); }
    } finalize{statement};

    for (int i = 0; i < binds.size(); ++i) {
        const QVariant& value = binds[i];
        int rc = SQLITE_OK;
        if (value.isNull() || !value.isValid()) {
            // Parameters count from 1, so binds[0] fills ?1. Surplus values fail with a range
            // error, while parameters left without a value stay NULL.
            rc = sqlite3_bind_null(statement, i + 1);
        } else {
            switch (value.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Long:
                rc = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(statement, i + 1, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                rc = sqlite3_bind_blob64(statement, i + 1, bytes.constData(), sqlite3_uint64(bytes.size()),
                                         SQLITE_TRANSIENT);
                break;
            }
            default: {
                // The buffer dies with this block, before the first step, so SQLITE_TRANSIENT
                // makes SQLite take its own copy.
                const QByteArray utf8 = value.toString().toUtf8();
                rc = sqlite3_bind_text64(statement, i + 1, utf8.constData(), sqlite3_uint64(utf8.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            fail(m_db, "bind");
    }

    std::vector<Row> rows;
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(m_db, "step");
        const int columns = sqlite3_column_count(statement);
        Row row;
        row.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER: row.emplace_back(qint64(sqlite3_column_int64(statement, c))); break;
            case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(statement, c)); break;
            case SQLITE_TEXT:
                row.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                                   sqlite3_column_bytes(statement, c)));
                break;
            case SQLITE_BLOB:
                row.emplace_back(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, c)),
                                            sqlite3_column_bytes(statement, c)));
                break;
            // NULL becomes an invalid QVariant, which query() would bind as NULL again.
            default: row.emplace_back(); break;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

QVariant EmulatorDatabase::scalar(const QString& sql, const QVariantList& binds)
{
    // Fetches every row before taking the first, so large selects want a LIMIT. No row and a NULL
    // value both give an invalid QVariant.
    const auto rows = query(sql, binds);
    if (rows.empty() || rows.front().empty())
        return {};
    return rows.front().front();
}

int EmulatorDatabase::changes() const
{
    // Counts rows of the latest completed INSERT, UPDATE or DELETE; a SELECT doesn't reset it, so
    // read it right after the write.
    return sqlite3_changes(m_db);
}
