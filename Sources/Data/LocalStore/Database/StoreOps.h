#pragma once

#include "Data/LocalStore/Schema/SDUserInfo.h"
#include "Data/LocalStore/Schema/StoredModel.h"

#include <QList>
#include <QSet>

#include <any>
#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include <cstdio>

// Row operations on the actor's connection; they run on its thread only.
namespace storeops {

// Prints the save failure as one line and passes it on.
void reportSaveFailure(const StoreError& error);

// A read that failed, also inside a write: passed on, but not printed as a
// failed save.
class ReadError : public StoreError {
public:
    explicit ReadError(const StoreError& error) : StoreError(error) {}
};

// Runs a read; a StoreError leaves it as a ReadError.
template <typename F>
auto reading(F&& body)
{
    try {
        return body();
    } catch (const ReadError&) {
        throw;
    } catch (const StoreError& error) {
        throw ReadError(error);
    }
}

// Runs a write in its own transaction; a failure to save is printed and
// rethrown, a failed read inside it only rethrown.
template <typename F>
auto write(sql::Connection& connection, F&& body)
{
    try {
        return sql::transaction(connection, std::forward<F>(body));
    } catch (const ReadError&) {
        throw;
    } catch (const StoreError& error) {
        reportSaveFailure(error);
        throw;
    }
}

// The plain recovery code stays in the keychain: a stored user record never keeps it.
template <typename M>
const M& scrubbed(const M& record)
{
    return record;
}

inline SDSchemaV1::SDUserInfo scrubbed(const SDSchemaV1::SDUserInfo& record)
{
    SDSchemaV1::SDUserInfo copy = record;
    copy.recoveryCode.reset();
    return copy;
}

// The records a write rewrote, as they were before it, while a recording
// runs on this thread (the cloud is told only the fields a change touched).
// A record inserted by the write has no earlier form.
class Recording {
public:
    Recording() : m_outer(std::exchange(current(), this)) {}
    ~Recording() { current() = m_outer; }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // The record of `id` in M's table before the write; none when it was made by it or not touched.
    template <typename M>
    const M* before(const QString& id) const
    {
        const auto found = m_before.find(key<M>(id));
        return found == m_before.end() ? nullptr : std::any_cast<M>(&found->second);
    }

    static Recording*& current()
    {
        static thread_local Recording* running = nullptr;
        return running;
    }
    template <typename M>
    void inserted(const QString& id)
    {
        m_inserted.insert(key<M>(id));
    }
    template <typename M>
    bool wants(const QString& id) const
    {
        const QString k = key<M>(id);
        return !m_inserted.count(k) && !m_before.count(k);
    }
    template <typename M>
    void keep(const QString& id, M record)
    {
        m_before.emplace(key<M>(id), std::move(record));
    }

private:
    template <typename M>
    static QString key(const QString& id)
    {
        return QString::fromLatin1(M::tableName) + u'/' + id;
    }
    Recording* m_outer;
    std::map<QString, std::any> m_before;
    std::set<QString> m_inserted;
};

template <typename M>
std::optional<M> selectById(sql::Connection& connection, const QString& id);

template <typename M>
void insert(sql::Connection& connection, const M& record)
{
    if (Recording* recording = Recording::current())
        recording->inserted<M>(record.id);
    static const QByteArray text = [] {
        QByteArray q = "INSERT INTO " + sql::quoted(M::tableName) + " (" + stored::columnList<M>() + ") VALUES (";
        for (int i = 0; i < stored::columnCount<M>(); ++i)
            q += i ? ",?" : "?";
        return q + ")";
    }();
    sql::Statement& statement = connection.cached(text);
    stored::bindAll(statement, scrubbed(record));
    statement.exec();
}

// Rewrites the row whose id is `id` with every attribute of the record.
template <typename M>
void updateById(sql::Connection& connection, const QString& id, const M& record)
{
    if (Recording* recording = Recording::current(); recording && recording->wants<M>(id)) {
        if (std::optional<M> earlier = selectById<M>(connection, id))
            recording->keep<M>(id, std::move(*earlier));
    }
    static const QByteArray text = [] {
        QByteArray q = "UPDATE " + sql::quoted(M::tableName) + " SET ";
        bool first = true;
        std::apply([&](const auto&... f) { ((q += (first ? "" : ",") + sql::quoted(f.name) + "=?", first = false), ...); },
                   M::fields());
        return q + " WHERE \"id\"=?";
    }();
    sql::Statement& statement = connection.cached(text);
    stored::bindAll(statement, scrubbed(record));
    statement.bind(stored::columnCount<M>() + 1, id);
    statement.exec();
}

// Calls `each` with the statement on each row of the descriptor's selection,
// whose columns are `columns` (every stored column without them).
template <typename M, typename F>
void selectEachRowUnmarked(sql::Connection& connection, const FetchDescriptor<M>& descriptor, F&& each,
                           const QByteArray& columns = {})
{
    QByteArray text = "SELECT " + (columns.isEmpty() ? stored::columnList<M>() : columns) + " FROM "
        + sql::quoted(M::tableName);
    if (descriptor.predicate)
        text += " WHERE " + descriptor.predicate->sql();
    // rowid keeps the order of insertion among equal keys and for unsorted reads.
    text += descriptor.sortByIndex ? " ORDER BY \"index\" ASC, rowid ASC" : " ORDER BY rowid ASC";
    if (descriptor.fetchLimit)
        text += " LIMIT ?";
    sql::Statement& statement = connection.cached(text);
    int i = 1;
    if (descriptor.predicate)
        for (const auto& value : descriptor.predicate->parameters())
            statement.bind(i++, value);
    if (descriptor.fetchLimit)
        statement.bind(i, *descriptor.fetchLimit);
    try {
        while (statement.step())
            each(std::as_const(statement));
    } catch (...) {
        statement.reset();
        throw;
    }
    statement.reset();
}

template <typename M, typename F>
void selectEachUnmarked(sql::Connection& connection, const FetchDescriptor<M>& descriptor, F&& each)
{
    selectEachRowUnmarked<M>(connection, descriptor,
                             [&](const sql::Statement& statement) { each(stored::readRow<M>(statement)); });
}

template <typename M, typename F>
void selectEach(sql::Connection& connection, const FetchDescriptor<M>& descriptor, F&& each)
{
    reading([&] { selectEachUnmarked<M>(connection, descriptor, each); });
}

// Like selectEach, with the statement on each row instead of the record.
template <typename M, typename F>
void selectEachRow(sql::Connection& connection, const FetchDescriptor<M>& descriptor, F&& each)
{
    reading([&] { selectEachRowUnmarked<M>(connection, descriptor, each); });
}

template <typename M>
qsizetype count(sql::Connection& connection)
{
    return reading([&] {
        static const QByteArray text = "SELECT count(*) FROM " + sql::quoted(M::tableName);
        sql::Statement& statement = connection.cached(text);
        const qsizetype n = statement.step() ? static_cast<qsizetype>(statement.int64(0)) : 0;
        statement.reset();
        return n;
    });
}

template <typename M>
QList<M> select(sql::Connection& connection, const FetchDescriptor<M>& descriptor)
{
    QList<M> rows;
    selectEach<M>(connection, descriptor, [&](M&& row) { rows.append(std::move(row)); });
    return rows;
}

// Lets the texts that many records repeat (project and section ids) share
// one copy, instead of one per record, looked up by their stored bytes so
// that a repeated text is not converted again. The last text handed out is
// tried first: the ids of one task are mostly the same text.
class TextSharing {
public:
    QString text(const sql::Statement& statement, int column)
    {
        const QByteArrayView bytes = statement.utf8View(column);
        if (m_last && bytes == QByteArrayView(m_last->first))
            return m_last->second;
        auto it = m_seen.find(std::string_view(bytes.data(), size_t(bytes.size())));
        if (it == m_seen.end())
            it = m_seen.emplace(std::string(bytes.data(), size_t(bytes.size())), sql::textFromUtf8(bytes)).first;
        m_last = &*it;
        return it->second;
    }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_seen;
    const std::pair<const std::string, QString>* m_last = nullptr;
};

template <typename M>
std::optional<M> selectById(sql::Connection& connection, const QString& id)
{
    FetchDescriptor<M> descriptor;
    descriptor.predicate = Predicate<M>::equals(&M::id, id);
    descriptor.fetchLimit = 1;
    auto rows = select(connection, descriptor);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.takeFirst();
}

// Writes onto `record` (as stored now) the columns in which `after` differs
// from `base`, the copy it was made from. A column that another write changed
// since `base` was read keeps the stored value unless `after` changed it too:
// a copy held across that write never sends it back.
template <typename M, typename V>
void applyChanges(M& record, const V& base, const V& after)
{
    M from = record;
    from.update(base);
    M to = record;
    to.update(after);
    std::apply(
        [&](const auto&... f) {
            ((to.*(f.member) == from.*(f.member) ? void() : void(record.*(f.member) = std::move(to.*(f.member)))), ...);
        },
        M::fields());
}

// The stored record of `after.id` with applyChanges of `base` to `after`,
// written with the given changed flag; the record as written, none when
// nothing is stored under the id. Inside the caller's transaction.
template <typename M, typename V>
std::optional<M> updateChanges(sql::Connection& connection, const V& base, const V& after, bool hadChanges)
{
    std::optional<M> record = selectById<M>(connection, after.id);
    if (!record)
        return std::nullopt;
    applyChanges(*record, base, after);
    record->hadChanges = hadChanges;
    updateById(connection, after.id, *record);
    return record;
}

// Updates the record of `value.id` from `value`, or inserts a new one, with
// the given changed flag; inside the caller's transaction.
template <typename M, typename V>
void upsert(sql::Connection& connection, const V& value, bool hadChanges)
{
    if (auto record = selectById<M>(connection, value.id)) {
        record->update(value);
        record->hadChanges = hadChanges;
        updateById(connection, value.id, *record);
    } else {
        M fresh(value);
        fresh.hadChanges = hadChanges;
        insert(connection, fresh);
    }
}

template <typename M>
std::optional<M> selectFirst(sql::Connection& connection)
{
    FetchDescriptor<M> descriptor;
    descriptor.fetchLimit = 1;
    auto rows = select(connection, descriptor);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.takeFirst();
}

// Deletes the rows the predicate accepts (all without one); gives their number.
template <typename M>
qint64 remove(sql::Connection& connection, const std::optional<Predicate<M>>& predicate)
{
    QByteArray text = "DELETE FROM " + sql::quoted(M::tableName);
    // A WHERE clause in any case: SQLite then deletes row by row, and the
    // store's count of task writes sees each row.
    text += " WHERE " + (predicate ? predicate->sql() : QByteArray("1"));
    sql::Statement& statement = connection.cached(text);
    int i = 1;
    if (predicate)
        for (const auto& value : predicate->parameters())
            statement.bind(i++, value);
    statement.exec();
    return connection.changes();
}

template <typename M>
bool removeById(sql::Connection& connection, const QString& id)
{
    return remove<M>(connection, Predicate<M>::equals(&M::id, id)) > 0;
}

} // namespace storeops
