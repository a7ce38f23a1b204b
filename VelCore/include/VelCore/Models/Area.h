#pragma once

#include "VelCore/Fields.h"

#include <QString>

// One area of the user's work, a group of projects in the sidebar.
struct Area {
    struct Arguments {
        QString color;
        QString userID;
        QString icon;
        QString id;
        qint64 index = 0;
        bool isExpanded = false;
        bool isEncrypted = false;
        QString title;
    };

    QString color;
    QString userID;
    bool hadChanges = false;
    QString icon;
    QString id;
    qint64 index = 0;
    bool isExpanded = false;
    bool isEncrypted = false;
    QString title;

    VEL_FIELDS(color, userID, hadChanges, icon, id, index, isExpanded, isEncrypted, title)

    Area() = default;
    // Every field from its argument; hadChanges is true.
    explicit Area(Arguments arguments);

    // color, icon and title together; a failure changes nothing, and a pass
    // in the state already reached is a no-op.
    void encrypt(const QString& recoveryCode);
    void decrypt(const QString& recoveryCode);

    QJsonValue toJson() const;
    static Area fromJson(const QJsonValue& json);

    // "Area:\n- id: ..." without hadChanges, no trailing line break.
    QString debugDescription() const;

    bool operator==(const Area& other) const;
};

size_t qHash(const Area& area, size_t seed = 0) noexcept;

VELCORE_STD_HASH(Area)
