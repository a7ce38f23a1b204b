#pragma once

#include "Platform/Cloud/DocumentValue.h"

#include <QJsonObject>
#include <QStringList>

// A model's JSON coding as document fields: the named top-level keys hold
// dates (as timestamps), the named arrays hold tasks (each a task document),
// whole numbers become 64-bit integers, objects nested maps.
namespace DocumentCoding {

struct Keys {
    QStringList dates;
    QStringList taskArrays;
    // A JSON null is left out of the document (a merge then keeps the stored value).
    bool omitNulls = true;
};

cloud::FieldMap encode(const QJsonObject& object, const Keys& keys);
// Throws DecodingError when a date key holds something other than a timestamp.
QJsonObject decode(const cloud::FieldMap& fields, const Keys& keys);

} // namespace DocumentCoding
