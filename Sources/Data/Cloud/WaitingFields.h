#pragma once

#include "Data/LocalStore/Database/StoreOps.h"
#include "Data/LocalStore/Outbox/LocalOutbox.h"
#include "Platform/Cloud/DocumentValue.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace waitingfields {

using Waiting = QHash<QString, LocalOutbox::Waiting>;

// The cloud's copy of a record with the fields that our unsent writes still
// change taken from the stored record: those are newer here. None when a
// whole write or a deletion of the record waits (the cloud will get all of
// ours). `encode` and `decode` turn a plain record into its document and back.
template <typename Value, typename Encode, typename Decode>
std::optional<Value> kept(const Waiting& waiting, const std::optional<Value>& stored, const Value& arrived,
                          Encode encode, Decode decode)
{
    const auto held = waiting.constFind(arrived.id);
    if (held == waiting.constEnd())
        return arrived;
    if (held->whole)
        return std::nullopt;
    if (!stored)
        return arrived;
    const cloud::FieldMap mine = encode(*stored);
    cloud::FieldMap theirs = encode(arrived);
    for (const QString& field : held->fields) {
        if (const auto found = mine.find(field); found != mine.end())
            theirs.insert_or_assign(field, found->second);
        else
            theirs.erase(field);
    }
    return decode(theirs);
}

// Stores the cloud's copies inside the caller's write (each updates the
// stored record of its id, or is inserted; the change mark cleared), with
// the fields our unsent writes change kept; gives them as stored. `valueOf`
// turns a stored record into its value.
template <typename Stored, typename Value, typename Encode, typename Decode, typename ValueOf>
QList<Value> storeKept(sql::Connection& c, const QString& collection, const QList<Value>& arrived, Encode encode,
                       Decode decode, ValueOf valueOf)
{
    const Waiting waiting = LocalOutbox::waiting(c, collection);
    QList<Value> stored;
    for (const Value& value : arrived) {
        std::optional<Value> mine;
        if (waiting.contains(value.id))
            if (const std::optional<Stored> record = storeops::selectById<Stored>(c, value.id))
                mine = valueOf(*record);
        const std::optional<Value> taken = kept(waiting, mine, value, encode, decode);
        if (!taken)
            continue;
        storeops::upsert<Stored>(c, *taken, false);
        stored.append(*taken);
    }
    return stored;
}

} // namespace waitingfields
