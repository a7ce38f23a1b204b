#pragma once

#include "Platform/Cloud/DocumentValue.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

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
    QStringList mask; // merge and update: the paths written
    int attempts = 0;
    // The fields' REST JSON text, made once for the storage and the sends; empty when not yet made.
    QByteArray restFields;

    QString path() const { return collection + u'/' + documentID; }
};

// Where the outbox lives: a table of the local store. Every call is durable
// when it returns (committed).
class OutboxStorage {
public:
    virtual ~OutboxStorage() = default;
    // Stores the entry and gives its sequence number.
    virtual QCoro::Task<qint64> append(OutboxEntry entry) = 0;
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
