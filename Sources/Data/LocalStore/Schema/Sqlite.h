#pragma once

#include "Data/LocalStore/Schema/StoreError.h"

#include <QByteArray>
#include <QHash>

#include <memory>
#include <QString>

#include <cstdint>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace sql {

// A value bound to a statement parameter. Values are always bound, never
// written into the text of a statement.
using Value = std::variant<std::nullptr_t, qint64, double, QString>;

// Stored UTF-8 as text, exactly: a leading U+FEFF is part of the text, not a
// byte-order mark to drop.
QString textFromUtf8(QByteArrayView bytes);

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bindNull(int index);
    void bind(int index, qint64 value);
    void bind(int index, double value);
    void bind(int index, const QString& value);
    void bind(int index, const Value& value);

    // True while a row is available; throws on an error.
    bool step();
    void reset();
    // Runs a statement that returns no rows.
    void exec();

    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray utf8(int column) const;
    // The column's UTF-8 bytes, valid until the next step or column read.
    QByteArrayView utf8View(int column) const;
    int columnCount() const;

    sqlite3_stmt* handle() const { return m_stmt; }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens (and, when `create`, creates) the file; ":memory:" for a database in memory.
    // `readOnly`: a connection that only reads (never creates).
    void open(const QString& path, bool create, bool readOnly = false);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    void exec(const char* sql);
    Statement prepare(const char* sql) { return Statement(m_db, sql); }
    Statement prepare(const QByteArray& sql) { return Statement(m_db, sql.constData()); }
    // A statement prepared once per connection and reset before each use.
    Statement& cached(const QByteArray& sql);
    qint64 scalar(const char* sql);
    qint64 changes() const;

    sqlite3* handle() const { return m_db; }

    [[noreturn]] void fail(int code) const;

private:
    sqlite3* m_db = nullptr;
    QHash<QByteArray, std::shared_ptr<Statement>> m_cache;
};

// Runs the body in a transaction: committed when it returns, rolled back when it throws.
template <typename F>
auto transaction(Connection& connection, F&& body)
{
    // Prepared once: a store writing many small transactions parses neither each time.
    connection.cached(QByteArrayLiteral("BEGIN IMMEDIATE")).exec();
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            connection.cached(QByteArrayLiteral("COMMIT")).exec();
        } else {
            auto result = body();
            connection.cached(QByteArrayLiteral("COMMIT")).exec();
            return result;
        }
    } catch (...) {
        try {
            connection.exec("ROLLBACK");
        } catch (...) {
            // The engine may have rolled back on its own (a full disk does).
        }
        throw;
    }
}

// A name of a table or column as a quoted identifier.
QByteArray quoted(const char* identifier);

} // namespace sql
