#pragma once

#include "VelCore/Fields.h"

#include <QString>

// One service key kept in the cloud: its identifier and the key text (a secret).
struct ApiKey {
    QString id;
    QString key;

    VEL_FIELDS(id, key)
    // Kept out of every described value and test failure text.
    static constexpr const char* velSecretFieldNames() { return "key"; }

    ApiKey() = default;
    ApiKey(QString id, QString key) : id(std::move(id)), key(std::move(key)) {}

    QJsonValue toJson() const { return VelCoreFields::encode(*this); }
    // "id" then "key", both required texts; other members are ignored.
    static ApiKey fromJson(const QJsonValue& json) { return VelCoreFields::decode<ApiKey>(json); }

    bool operator==(const ApiKey& other) const { return id == other.id && key == other.key; }
};
