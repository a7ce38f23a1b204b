#pragma once

#include "Platform/Cloud/DocumentValue.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>

namespace cloud {

// One write waiting for the server, kept until the server accepted or refused it.
struct OutboxEntry {
    enum class Kind { set, merge, update, remove };

    qint64 sequence = 0; // given by the storage, ascending in the order written
    QString owner;       // the user id the write was made for
    Kind kind = Kind::set;
    QString collection;
    QString documentID;
    FieldMap fields;
    // merge and update: the paths written. set: empty writes the whole
    // document; otherwise `fields` is the whole document and only the masked
    // fields are written, the whole document when it is missing.
    QStringList mask;
    int attempts = 0;
    // The fields' REST JSON text, made once for the storage and the sends; empty when not yet made.
    QByteArray restFields;
    // Set by the storage: the earlier row of the document this one took the place of (0: none).
    qint64 replaces = 0;
    // Counters the write adds to (`increment` transforms), with what it adds
    // (0 names a counter it leaves alone). `fields` holds their values as the
    // write leaves them here: only a write that makes the document sends
    // them as values; the mask never names them.
    std::map<QString, qint64> increments;
    // Writes stored together that go in one commit, all or none (0: alone).
    qint64 group = 0;
    // Not stored: the version the server gave the write when it took it.
    QString acceptedVersion;

    QString path() const { return collection + u'/' + documentID; }
    // A set that writes only some fields of an existing document.
    bool isMaskedSet() const { return kind == Kind::set && (!mask.isEmpty() || !increments.empty()); }
    bool hasIncrements() const
    {
        return std::any_of(increments.cbegin(), increments.cend(), [](const auto& counter) { return counter.second != 0; });
    }
};

// Where the outbox lives: a table of the local store. Every call is durable
// when it returns (committed).
class OutboxStorage {
public:
    virtual ~OutboxStorage() = default;
    // Stores the entry and gives it as stored: its sequence number, and when a
    // pending set of the same document was folded into it, that row's
    // sequence (`replaces`) and the joined mask.
    virtual QCoro::Task<OutboxEntry> append(OutboxEntry entry) = 0;
    // Stores the entries, in order, in one commit; gives them as stored.
    virtual QCoro::Task<QList<OutboxEntry>> appendAll(QList<OutboxEntry> entries)
    {
        QList<OutboxEntry> stored;
        for (OutboxEntry& entry : entries)
            stored.append(co_await append(std::move(entry)));
        co_return stored;
    }
    // Every stored entry, in sequence order.
    virtual QCoro::Task<QList<OutboxEntry>> entries() = 0;
    virtual QCoro::Task<void> remove(qint64 sequence) = 0;
    // Removes every one of the entries at once (one commit).
    virtual QCoro::Task<void> removeAll(QList<qint64> sequences) = 0;
    // Counts a failed send of the entry.
    virtual QCoro::Task<void> recordAttempt(qint64 sequence, int attempts) = 0;
};

// The text forms the storage keeps.
QByteArray kindName(OutboxEntry::Kind kind);
OutboxEntry::Kind kindFromName(const QByteArray& name); // throws DocumentDecodingError

} // namespace cloud
