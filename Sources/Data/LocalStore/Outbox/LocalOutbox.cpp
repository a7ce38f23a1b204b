/*
 * Keeps the queue of cloud writes in one SQLite table, so that what still has to be sent outlives
 * the process. The coroutine methods hand a lambda to the store's thread and await its future,
 * while the static ones run on that thread already, as part of a caller's work. New rows pass
 * through store, which may fold an earlier set of the same document into the new one, and entries
 * reads the rows back in sequence order. Masks and counter increments are held as JSON text that
 * the code here both writes and parses, so the two sides must change together.
 */
#include "Data/LocalStore/Outbox/LocalOutbox.h"

#include "Data/LocalStore/Database/ModelActorDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <VelCore/JsonDocument.h>

// The pointer must not be null here: m_resolve stays empty, and calling an empty std::function
// throws.
LocalOutbox::LocalOutbox(std::shared_ptr<ModelActorDatabase> database) : m_database(std::move(database)) {}

LocalOutbox::LocalOutbox(std::function<std::shared_ptr<ModelActorDatabase>()> database) : m_resolve(std::move(database))
{
}

ModelActorDatabase& LocalOutbox::database()
{
    // Resolved once and then kept, so later calls use the same store without asking again.
    if (!m_database)
        m_database = m_resolve();
    return *m_database;
}

namespace {

QString maskText(const QStringList& mask)
{
    // An empty mask means a whole write; it is stored as [] and read that way by store and
    // waiting.
    return mask.isEmpty()
        ? QStringLiteral("[]")
        : QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(mask)).toJson(QJsonDocument::Compact));
}

QString incrementsText(const std::map<QString, qint64>& increments)
{
    // The fold test in store looks for exactly this text to tell that a row adds to no counter, so
    // the empty form must stay {}.
    if (increments.empty())
        return QStringLiteral("{}");
    QJsonObject object;
    // Decimal strings keep a 64-bit count digit for digit: 5 for "coins" is stored as
    // {"coins":"5"}. incrementsFrom expects strings and would read a bare JSON number as 0.
    for (const auto& [field, by] : increments)
        object.insert(field, QString::number(by));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::map<QString, qint64> incrementsFrom(const QByteArray& text)
{
    std::map<QString, qint64> increments;
    const QJsonObject object = Json::parseDocument(text).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        increments.emplace(it.key(), it.value().toString().toLongLong());
    return increments;
}

} // namespace

// Needs the caller's transaction because a fold deletes the old row before the new one is
// inserted: without it, a failure between the two would lose the waiting write.
qint64 LocalOutbox::store(sql::Connection& c, cloud::OutboxEntry& entry)
{
    entry.replaces = 0;
    // A row that adds to counters, or goes with others, stays as it is: its
    // counters count once, with the writes they go with.
    if (entry.kind == cloud::OutboxEntry::Kind::set && entry.increments.empty() && !entry.group) {
        // A set still waiting for the document goes with this one: one row,
        // the fields of both written (a whole write stays whole).
        sql::Statement& last = c.cached(
            "SELECT \"sequence\", \"kind\", \"mask\", \"increments\", \"groupID\", \"attempts\" FROM \"CloudOutbox\" "
            "WHERE \"owner\" = ? AND \"collection\" = ? AND \"documentID\" = ? ORDER BY \"sequence\" DESC LIMIT 1");
        last.bind(1, entry.owner);
        last.bind(2, entry.collection);
        last.bind(3, entry.documentID);
        std::optional<qint64> folded;
        QStringList earlierMask;
        // The newest row alone decides. If it is a deletion, adds to counters or belongs to a
        // group, nothing is folded even when an older plain set exists, since joining across it
        // would change the order of the writes.
        if (last.step() && last.utf8(1) == cloud::kindName(cloud::OutboxEntry::Kind::set) && last.utf8(3) == "{}"
            && last.int64(4) == 0) {
            folded = last.int64(0);
            // The document's failed sends go on counting: a cloud that keeps
            // refusing is told even while the user keeps editing it.
            entry.attempts = std::max(entry.attempts, static_cast<int>(last.int64(5)));
            for (const QJsonValue& path : Json::parseDocument(last.utf8(2)).array())
                earlierMask.append(path.toString());
        }
        last.reset();
        if (folded) {
            // An empty mask on either side wins, as it covers the whole document. Otherwise the
            // new paths come first and the missing earlier ones follow: [title, note] waiting and
            // [done, title] new give [done, title, note]. Only the masks are joined. The row takes
            // the new entry's fields alone, so these have to hold the values of the earlier paths
            // too.
            if (earlierMask.isEmpty() || entry.mask.isEmpty()) {
                entry.mask.clear();
            } else {
                for (const QString& path : std::as_const(earlierMask))
                    if (!entry.mask.contains(path))
                        entry.mask.append(path);
            }
            sql::Statement& drop = c.cached("DELETE FROM \"CloudOutbox\" WHERE \"sequence\" = ?");
            drop.bind(1, *folded);
            drop.exec();
            entry.replaces = *folded;
        }
    }
    // Fields that come already encoded are stored as they are; encoding is done only when
    // restFields is empty.
    const QString fields = QString::fromUtf8(entry.restFields.isEmpty() ? cloud::fieldsToRestJson(entry.fields)
                                                                         : entry.restFields);
    sql::Statement& insert = c.cached(
        "INSERT INTO \"CloudOutbox\" (\"owner\", \"kind\", \"collection\", \"documentID\", \"fields\", \"mask\", "
        "\"increments\", \"groupID\", \"attempts\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, entry.owner);
    insert.bind(2, QString::fromLatin1(cloud::kindName(entry.kind)));
    insert.bind(3, entry.collection);
    insert.bind(4, entry.documentID);
    insert.bind(5, fields);
    insert.bind(6, maskText(entry.mask));
    insert.bind(7, incrementsText(entry.increments));
    insert.bind(8, entry.group);
    insert.bind(9, static_cast<qint64>(entry.attempts));
    insert.exec();
    entry.sequence = sqlite3_last_insert_rowid(c.handle());
    return entry.sequence;
}

void LocalOutbox::regroup(sql::Connection& c, QList<cloud::OutboxEntry>& entries)
{
    if (entries.isEmpty())
        return;
    // Rows 12, 13 and 14 all get group 12. The nonzero group also keeps store from folding a later
    // set into any of them.
    const qint64 group = entries.first().sequence;
    sql::Statement& update = c.cached("UPDATE \"CloudOutbox\" SET \"groupID\" = ? WHERE \"sequence\" = ?");
    for (cloud::OutboxEntry& entry : entries) {
        entry.group = group;
        update.reset();
        update.bind(1, group);
        update.bind(2, entry.sequence);
        update.exec();
    }
}

QHash<QString, LocalOutbox::Waiting> LocalOutbox::waiting(sql::Connection& c, const QString& collection)
{
    QHash<QString, Waiting> waiting;
    sql::Statement& select
        = c.cached("SELECT \"documentID\", \"kind\", \"mask\" FROM \"CloudOutbox\" WHERE \"collection\" = ?");
    select.bind(1, collection);
    try {
        while (select.step()) {
            // The lookup makes an entry for each document that has a row, so an empty result means
            // that nothing waits in the collection. Check whole before fields: once it is set, the
            // fields gathered from other rows no longer tell the full extent.
            Waiting& held = waiting[select.text(0)];
            const QJsonArray mask = Json::parseDocument(select.utf8(2)).array();
            if (select.utf8(1) != cloud::kindName(cloud::OutboxEntry::Kind::set) || mask.isEmpty()) {
                held.whole = true;
                continue;
            }
            // Only the top-level name is kept: the path ownedPets.dog counts as ownedPets.
            for (const QJsonValue& path : mask)
                held.fields.insert(path.toString().section(u'.', 0, 0));
        }
    } catch (...) {
        // The statement is cached and outlives this call; left unreset, it would keep its read
        // open on the connection.
        select.reset();
        throw;
    }
    select.reset();
    return waiting;
}

std::shared_ptr<ModelActorDatabase> LocalOutbox::home()
{
    // Called for its effect: with a late-resolved store, m_database is null until the first use.
    database();
    return m_database;
}

QCoro::Task<cloud::OutboxEntry> LocalOutbox::append(cloud::OutboxEntry entry)
{
    // Encoded on the store's thread, which has less to do than this one.
    QFuture<cloud::OutboxEntry> stored
        = database().run<cloud::OutboxEntry>([entry = std::move(entry)](sql::Connection& c) mutable {
              sql::transaction(c, [&] { store(c, entry); });
              return std::move(entry);
          });
    co_return co_await ModelActorDatabase::awaited(std::move(stored));
}

QCoro::Task<QList<cloud::OutboxEntry>> LocalOutbox::appendAll(QList<cloud::OutboxEntry> entries)
{
    QFuture<QList<cloud::OutboxEntry>> stored
        = database().run<QList<cloud::OutboxEntry>>([entries = std::move(entries)](sql::Connection& c) mutable {
              sql::transaction(c, [&] {
                  // Stored in list order, so a later set can fold one stored just before from the
                  // same list. Its `replaces` then names the earlier row, while the earlier entry
                  // is still in the returned list.
                  for (cloud::OutboxEntry& entry : entries)
                      store(c, entry);
              });
              return std::move(entries);
          });
    co_return co_await ModelActorDatabase::awaited(std::move(stored));
}

QCoro::Task<QList<cloud::OutboxEntry>> LocalOutbox::entries()
{
    QFuture<QList<cloud::OutboxEntry>> read = database().run<QList<cloud::OutboxEntry>>([](sql::Connection& c) {
        QList<cloud::OutboxEntry> entries;
        sql::Statement select = c.prepare(
            "SELECT \"sequence\", \"owner\", \"kind\", \"collection\", \"documentID\", \"fields\", \"mask\", "
            "\"attempts\", \"increments\", \"groupID\" FROM \"CloudOutbox\" ORDER BY \"sequence\"");
        while (select.step()) {
            cloud::OutboxEntry entry;
            entry.sequence = select.int64(0);
            entry.owner = select.text(1);
            entry.collection = select.text(3);
            entry.documentID = select.text(4);
            try {
                // Decoded before the entry is appended, so a row that fails here is left out of
                // the list but stays in the table.
                entry.kind = cloud::kindFromName(select.utf8(2));
                entry.restFields = select.utf8(5);
                entry.fields = cloud::fieldsFromRest(Json::parseDocument(entry.restFields).object());
            } catch (const cloud::DocumentDecodingError&) {
                // Not written by this program: it cannot be sent as it was meant.
                continue;
            }
            for (const QJsonValue& path : Json::parseDocument(select.utf8(6)).array())
                entry.mask.append(path.toString());
            entry.attempts = static_cast<int>(select.int64(7));
            entry.increments = incrementsFrom(select.utf8(8));
            entry.group = select.int64(9);
            entries.append(std::move(entry));
        }
        return entries;
    });
    co_return co_await ModelActorDatabase::awaited(std::move(read));
}

QCoro::Task<void> LocalOutbox::remove(qint64 sequence)
{
    QFuture<void> done = database().run<void>([sequence](sql::Connection& c) {
        sql::Statement& remove = c.cached("DELETE FROM \"CloudOutbox\" WHERE \"sequence\" = ?");
        remove.bind(1, sequence);
        remove.exec();
    });
    co_await ModelActorDatabase::awaited(std::move(done));
}

QCoro::Task<void> LocalOutbox::removeAll(QList<qint64> sequences)
{
    QFuture<void> done = database().run<void>([sequences = std::move(sequences)](sql::Connection& c) {
        // One transaction, so the rows go together or not at all. A sequence without a row deletes
        // nothing and is no error.
        sql::transaction(c, [&] {
            sql::Statement& remove = c.cached("DELETE FROM \"CloudOutbox\" WHERE \"sequence\" = ?");
            for (const qint64 sequence : sequences) {
                // SQLite refuses new bindings on a statement that was stepped and not reset.
                remove.reset();
                remove.bind(1, sequence);
                remove.exec();
            }
        });
    });
    co_await ModelActorDatabase::awaited(std::move(done));
}

QCoro::Task<void> LocalOutbox::recordAttempt(qint64 sequence, int attempts)
{
    QFuture<void> done = database().run<void>([sequence, attempts](sql::Connection& c) {
        // Writes the count it is given rather than adding one; store carries that count over when
        // the row is folded.
        sql::Statement& update = c.cached("UPDATE \"CloudOutbox\" SET \"attempts\" = ? WHERE \"sequence\" = ?");
        update.bind(1, static_cast<qint64>(attempts));
        update.bind(2, sequence);
        update.exec();
    });
    co_await ModelActorDatabase::awaited(std::move(done));
}
