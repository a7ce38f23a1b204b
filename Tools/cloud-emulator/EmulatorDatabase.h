#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <vector>

struct sqlite3;

// The emulator's SQLite file. Values bind and read as QVariant: text,
// 64-bit integers, doubles, byte arrays and null. Errors throw
// EmulatorError (500), so a faulty statement answers the request it served.
class EmulatorDatabase {
public:
    explicit EmulatorDatabase(const QString& path);
    ~EmulatorDatabase();
    EmulatorDatabase(const EmulatorDatabase&) = delete;
    EmulatorDatabase& operator=(const EmulatorDatabase&) = delete;

    using Row = std::vector<QVariant>;

    // Runs one or more statements without parameters (schema).
    void exec(const QString& sql);
    // Runs one statement and returns its rows.
    std::vector<Row> query(const QString& sql, const QVariantList& binds = {});
    // The first column of the first row, or an invalid QVariant.
    QVariant scalar(const QString& sql, const QVariantList& binds = {});
    // Rows changed by the last statement.
    int changes() const;

    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};
