/*
 * Wraps SQLite handles in owning C++ objects and turns failed calls into StoreError exceptions. A
 * Connection opens the database and lends out cached statements; a Statement is bound, stepped,
 * read by column and reset before its next use. Failures on a connection pass through one
 * function, which takes the detailed code and message from the handle. Statements depend on their
 * connection, so the cache is emptied before the handle is closed.
 */
#include "Data/LocalStore/Schema/Sqlite.h"

#include <QStringDecoder>

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <unistd.h>

StoreError StoreError::fromSqlite(int code, const QString& message)
{
    // The low byte holds the primary code and the higher bits the detail. SQLITE_IOERR_WRITE is
    // 778, and 778 & 0xff is 10, which is SQLITE_IOERR, so detailed codes land in the right case.
    switch (code & 0xff) {
    case SQLITE_FULL:
        return StoreError(Kind::diskFull, message, code);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return StoreError(Kind::notADatabase, message, code);
    case SQLITE_CONSTRAINT:
        return StoreError(Kind::constraint, message, code);
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return StoreError(Kind::readOnly, message, code);
    case SQLITE_CANTOPEN:
        return StoreError(Kind::cannotOpen, message, code);
    case SQLITE_IOERR:
        // A write cut short by a file size limit or a full disk.
        if (code == SQLITE_IOERR_WRITE || code == SQLITE_IOERR_FSYNC || code == SQLITE_IOERR_TRUNCATE)
            return StoreError(Kind::diskFull, message, code);
        return StoreError(Kind::io, message, code);
    default:
        // Whatever has no case of its own ends here, including SQLITE_BUSY; the code passed along
        // still tells them apart.
        return StoreError(Kind::io, message, code);
    }
}

namespace sql {

namespace {

// Whether the file of `db`, or its folder, cannot be written (a read-only
// mount stops root too).
bool unwritable(sqlite3* db)
{
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    // In-memory and temporary databases have no file name, so there is nothing to test.
    if (!file || !*file)
        return false;
    // The folder counts too, because SQLite creates its journal beside the database.
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(file)).absolutePath());
    // A file that does not exist yet is judged by its folder alone.
    return ::access(folder.constData(), W_OK) != 0 || (::access(file, F_OK) == 0 && ::access(file, W_OK) != 0);
}

// The engine's error; where its code says only that a file could not be
// opened, one that cannot be written is told apart.
StoreError errorOf(sqlite3* db, int code, const QString& message)
{
    if ((code & 0xff) == SQLITE_CANTOPEN && unwritable(db))
        return StoreError(StoreError::Kind::readOnly, message, code);
    return StoreError::fromSqlite(code, message);
}

[[noreturn]] void throwFor(sqlite3* db, int code)
{
    // With no handle, or when the handle records no error, the caller's code is used, so the
    // exception never carries SQLITE_OK in place of a real failure code.
    const int extended = db ? sqlite3_extended_errcode(db) : code;
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
    throw errorOf(db, extended ? extended : code, message);
}

} // namespace

QByteArray quoted(const char* identifier)
{
    QByteArray name(identifier);
    // Doubling inner quotes keeps them part of the name: a"b becomes "a""b".
    name.replace('"', "\"\"");
    return '"' + name + '"';
}

Statement::Statement(sqlite3* db, const char* sql) : m_db(db)
{
    // Compiles only the first statement of the text, up to its zero byte. On failure SQLite leaves
    // the handle null, so nothing leaks although the destructor does not run.
    const int rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        throwFor(db, rc);
}

Statement::~Statement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt)
{
    // Leaves the source empty, or both destructors would finalize the same handle.
    other.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    // Without this test, assigning a statement to itself would finalize the handle it is about to
    // keep.
    if (this != &other) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        other.m_stmt = nullptr;
    }
    return *this;
}

// Parameters count from 1, while the column readers below count from 0. A statement already
// stepped must be reset before it is bound again.
void Statement::bindNull(int index)
{
    if (const int rc = sqlite3_bind_null(m_stmt, index); rc != SQLITE_OK)
        throwFor(m_db, rc);
}

void Statement::bind(int index, qint64 value)
{
    if (const int rc = sqlite3_bind_int64(m_stmt, index, value); rc != SQLITE_OK)
        throwFor(m_db, rc);
}

void Statement::bind(int index, double value)
{
    if (const int rc = sqlite3_bind_double(m_stmt, index, value); rc != SQLITE_OK)
        throwFor(m_db, rc);
}

void Statement::bind(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // Passing the byte count keeps zero characters inside the text. SQLITE_TRANSIENT makes SQLite
    // copy the bytes, which is needed because utf8 is gone when this returns.
    if (const int rc = sqlite3_bind_text64(m_stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                           SQLITE_TRANSIENT, SQLITE_UTF8);
        rc != SQLITE_OK)
        throwFor(m_db, rc);
}

void Statement::bind(int index, const Value& value)
{
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // Decided at compile time for each type the variant can hold; the others go to the
            // overload for their own type.
            if constexpr (std::is_same_v<T, std::nullptr_t>)
                bindNull(index);
            else
                bind(index, v);
        },
        value);
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Ends the failed run so the statement holds no locks and can be used again. The reset reports
    // the same error once more, so throwFor() still finds it on the connection.
    sqlite3_reset(m_stmt);
    throwFor(m_db, rc);
}

void Statement::reset()
{
    // The result is ignored because it only repeats the last step's error. Resetting keeps the
    // bound values, so they are cleared separately; otherwise a parameter left unbound would reuse
    // its previous value.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

void Statement::exec()
{
    // Rows are discarded. The statement is not reset afterwards, so that is left to its next user.
    while (step()) {
    }
}

// Ask this before reading the column as another type, since SQLite leaves the type undefined after
// a conversion.
bool Statement::isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
// NULL reads as 0 here, so only isNull() tells the two apart.
qint64 Statement::int64(int column) const { return sqlite3_column_int64(m_stmt, column); }
double Statement::real(int column) const { return sqlite3_column_double(m_stmt, column); }

QString textFromUtf8(QByteArrayView bytes)
{
    // QString::fromUtf8 skips an initial BOM; only then is the slower decoder needed.
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    // This flag keeps the mark as the character U+FEFF, so a text that begins with it comes back
    // as it was stored.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString Statement::text(int column) const
{
    // Decodes straight from SQLite's buffer, without a byte copy in between.
    return textFromUtf8(utf8View(column));
}

QByteArray Statement::utf8(int column) const
{
    // The text must be fetched before its length: the first call may convert the value, and the
    // length then counts the UTF-8 bytes. NULL gives a null pointer and length 0, hence an empty
    // array.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QByteArray(data, sqlite3_column_bytes(m_stmt, column));
}

QByteArrayView Statement::utf8View(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // Points into SQLite's own memory, so it must be used before the next step, reset or
    // destruction of the statement, or a conversion of that column.
    return QByteArrayView(data, sqlite3_column_bytes(m_stmt, column));
}

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }

Connection::~Connection() { close(); }

void Connection::open(const QString& path, bool create, bool readOnly)
{
    close();
    // NOMUTEX drops SQLite's lock on the connection, so two threads must not use it at the same
    // time.
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    // A read-only open never creates a file, even when create is true.
    if (create && !readOnly)
        flags |= SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    // A failed open usually still leaves a handle, which gives the message and must be closed.
    if (rc != SQLITE_OK) {
        const int extended = m_db ? sqlite3_extended_errcode(m_db) : rc;
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        // Built before close(), because the handle and its file name are needed to find the cause.
        const StoreError error = errorOf(m_db, extended, message);
        close();
        throw error;
    }
    // From here on calls return detailed codes, so a failed write can be told from other I/O
    // errors.
    sqlite3_extended_result_codes(m_db, 1);
    // Waits up to 5000 milliseconds for another connection's lock before a call fails as busy.
    sqlite3_busy_timeout(m_db, 5000);
}

// Callers with the same text share one statement, so asking again resets a run still in progress
// and drops its bindings. The reference is good until close().
Statement& Connection::cached(const QByteArray& sqlText)
{
    auto it = m_cache.find(sqlText);
    // Text that does not compile throws before anything is inserted, so the cache holds only
    // usable statements.
    if (it == m_cache.end())
        it = m_cache.insert(sqlText, std::make_shared<Statement>(m_db, sqlText.constData()));
    (*it)->reset();
    return **it;
}

void Connection::close()
{
    m_cache.clear();
    if (m_db) {
        // If statements made outside the cache still exist, SQLite puts off the real closing until
        // the last is finalized.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Connection::exec(const char* sqlText)
{
    char* error = nullptr;
    // Runs all statements in the text in order and stops at the first error; earlier ones are not
    // undone unless a transaction is open.
    const int rc = sqlite3_exec(m_db, sqlText, nullptr, nullptr, &error);
    // The text belongs to the caller and is freed at once; throwFor() reads the message from the
    // connection.
    if (error)
        sqlite3_free(error);
    if (rc != SQLITE_OK)
        throwFor(m_db, rc);
}

qint64 Connection::scalar(const char* sqlText)
{
    Statement statement(m_db, sqlText);
    // An empty result and a NULL both give 0, so use this where that difference does not matter.
    return statement.step() ? statement.int64(0) : 0;
}

qint64 Connection::changes() const { return sqlite3_changes64(m_db); }

// Gives code that calls SQLite directly the same error mapping; it does not return.
void Connection::fail(int code) const { throwFor(m_db, code); }

} // namespace sql
