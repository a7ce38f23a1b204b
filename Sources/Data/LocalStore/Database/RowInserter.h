#pragma once

#include "Data/LocalStore/Database/StoreOps.h"

#include <QStringEncoder>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace storeops {

// Inserts many records into M's table inside the caller's write, as insert()
// does one: the statement is looked up once for all of them, not once a row,
// and each text is bound from a buffer of its column kept across rows instead
// of a new copy per value and another in the engine. Runs on the actor's
// thread only, for as long as the write.
template <typename M>
class RowInserter {
public:
    explicit RowInserter(sql::Connection& connection)
        : m_connection(connection), m_texts(static_cast<size_t>(stored::columnCount<M>() + 1)),
          m_statement(connection.cached(text()))
    {
    }
    // The statement stays in the connection's cache: it keeps no pointer into the buffers.
    ~RowInserter() { sqlite3_clear_bindings(m_statement.handle()); }
    RowInserter(const RowInserter&) = delete;
    RowInserter& operator=(const RowInserter&) = delete;

    void insert(const M& record)
    {
        if (Recording* recording = Recording::current())
            recording->inserted<M>(record.id);
        const M& row = scrubbed(record);
        int i = 1;
        std::apply([&](const auto&... f) { (bindValue(i++, row.*(f.member)), ...); }, M::fields());
        m_statement.exec();
        sqlite3_reset(m_statement.handle());
    }

private:
    static const QByteArray& text()
    {
        // The text insert() prepares: both share the connection's statement.
        static const QByteArray q = [] {
            QByteArray t = "INSERT INTO " + sql::quoted(M::tableName) + " (" + stored::columnList<M>() + ") VALUES (";
            for (int i = 0; i < stored::columnCount<M>(); ++i)
                t += i ? ",?" : "?";
            return t + ")";
        }();
        return q;
    }

    template <typename T>
    void bindValue(int i, const T& value)
    {
        if constexpr (std::is_same_v<T, QString>) {
            bindText(i, value);
        } else if constexpr (stored::IsOptional<T>::value) {
            if (value)
                bindValue(i, *value);
            else
                m_statement.bindNull(i);
        } else {
            stored::Column<T>::bind(m_statement, i, value);
        }
    }

    // The text as QString::toUtf8 gives it, left in the column's buffer until
    // the next row binds the column again.
    void bindText(int i, const QString& value)
    {
        std::string& buffer = m_texts[static_cast<size_t>(i)];
        buffer.resize(static_cast<size_t>(m_encoder.requiredSpace(value.size())));
        char* const end = m_encoder.appendToBuffer(buffer.data(), value);
        const auto size = static_cast<sqlite3_uint64>(end - buffer.data());
        if (const int rc = sqlite3_bind_text64(m_statement.handle(), i, buffer.data(), size, SQLITE_STATIC, SQLITE_UTF8);
            rc != SQLITE_OK)
            m_connection.fail(rc);
    }

    sql::Connection& m_connection;
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    std::vector<std::string> m_texts;
    sql::Statement& m_statement;
};

} // namespace storeops
