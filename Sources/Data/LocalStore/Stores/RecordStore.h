#pragma once

#include "Data/Cloud/CloudWrites.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/Cloud/WaitingFields.h"
#include "Data/LocalStore/Database/ModelActorDatabase.h"

#include "Arch/IdentifiedArray.h"

#include <qcoro/qcorotask.h>

#include <QList>

#include <memory>
#include <optional>
#include <utility>

// What the area, project and section stores do alike for their kind of record.
// Each change reaches the local store first, with its upload in the same
// transaction, then the kind's shared list. `Kind` gives:
//   Value, Record        the model and its stored row
//   shared()             the shared list of the values
//   writes               the member of CloudWrites that carries the values
//   collection()         the cloud collection the values wait in to be sent
//   encode, decode       the cloud coding of a value
//   valueOf(record)      the value of a stored row
// Built-in records (the inbox, "noArea") are the caller's to keep out.
template <typename Kind>
class RecordStore {
public:
    using Value = typename Kind::Value;
    using Record = typename Kind::Record;
    using Values = arch::IdentifiedArray<Value>;

    RecordStore(std::shared_ptr<ModelActorDatabase> database, std::shared_ptr<FirestoreClient> firestore)
        : m_database(std::move(database)), m_firestore(std::move(firestore))
    {
    }

    // Writes the stored record (marked changed), shows the value, sends it.
    // One no longer stored is still shown and sent as given.
    QCoro::Task<> update(Value value) const
    {
        CloudStep step = [value](sql::Connection& c) {
            if (auto record = storeops::selectById<Record>(c, value.id)) {
                record->update(value);
                record->hadChanges = true;
                storeops::updateById(c, value.id, *record);
            }
            return std::optional<CloudWrites>(carrying({value}));
        };
        auto shown = [value](const CloudWrites&) { Kind::shared().withLock([&value](Values& all) { all.set(value); }); };
        co_await m_firestore->writeAlong(m_database, std::move(step), std::move(shown));
    }

    // The same for a change made to `base`, a copy read earlier: only the
    // fields in which `value` differs from it are written, onto the record as
    // stored now, so that whatever reached the store since stays.
    QCoro::Task<> update(Value value, Value base) const
    {
        CloudStep step = [value, base](sql::Connection& c) {
            const std::optional<Record> written = storeops::updateChanges<Record>(c, base, value, true);
            Value merged = value;
            if (written) {
                merged = Kind::valueOf(*written);
                merged.hadChanges = value.hadChanges; // the caller's flag, as a whole write keeps it
            }
            return std::optional<CloudWrites>(carrying({merged}));
        };
        auto shown = [](const CloudWrites& writes) {
            Kind::shared().withLock([&writes](Values& all) { all.set((writes.*Kind::writes).first()); });
        };
        co_await m_firestore->writeAlong(m_database, std::move(step), std::move(shown));
    }

    // Values from the cloud: each written (marked in step) or inserted, with
    // the fields our unsent writes change kept, in one job, so that two
    // deliveries of one new record do not both insert it; then shown. Nothing
    // is sent.
    QCoro::Task<> saveFromCloud(QList<Value> values) const
    {
        if (values.isEmpty())
            co_return;
        auto job = [values](sql::Connection& c) {
            return storeops::write(c, [&] {
                return waitingfields::storeKept<Record>(c, Kind::collection(), values, Kind::encode, Kind::decode,
                                                        [](const Record& record) { return Kind::valueOf(record); });
            });
        };
        const QList<Value> stored = co_await m_database->template run<QList<Value>>(std::move(job));
        Kind::shared().withLock([&stored](Values& all) {
            for (const Value& value : stored)
                all.set(value);
        });
    }

    // Deletes every stored record and empties the shared list; the cloud keeps its documents.
    QCoro::Task<> deleteAllLocal() const
    {
        co_await m_database->template removeAll<Record>();
        Kind::shared().withLock([](Values& all) { all = Values(); });
    }

    static CloudWrites carrying(QList<Value> values)
    {
        CloudWrites writes;
        writes.*Kind::writes = std::move(values);
        return writes;
    }

private:
    std::shared_ptr<ModelActorDatabase> m_database;
    std::shared_ptr<FirestoreClient> m_firestore;
};
