#pragma once

#include "VelCore/Json.h"
#include "VelCore/Models/TaskDo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

inline std::ostream& operator<<(std::ostream& out, const QString& text) { return out << text.toStdString(); }

namespace VelCoreTest {

// A task with every optional field present and dates that need full precision.
inline TaskDo fullTask(const QString& id = QStringLiteral("T1"))
{
    TaskDo task(TaskDo::Arguments{
        .beforeDoneProjectID = QStringLiteral("P0"),
        .beforeDoneSectionID = QStringLiteral("S0"),
        .coins = 7,
        .creationDate = Date(787654321.123456789),
        .completionDate = Date(787654322.000001),
        .deadline = Date(-12.5),
        .deletionDate = Date(1e9 + 0.1),
        .done = true,
        .endDate = Date(787660000.987654321),
        .endDateIncludesTime = true,
        .endRepeatDate = Date(790000000.25),
        .id = id,
        .index = 3,
        .isEncrypted = false,
        .isRepeating = true,
        .lastRepeatDate = Date(788000000.5),
        .notes = QStringLiteral("Bring the blue folder"),
        .priority = 2,
        .projectID = QStringLiteral("P1"),
        .recurrence = Recurrence(RecurrenceType::weekly, 2, {QStringLiteral("Monday"), QStringLiteral("Friday")}),
        .reminder = Date(787650000.333),
        .sectionID = QStringLiteral("S1"),
        .startDate = Date(787656000.111111),
        .startDateIncludesTime = true,
        .title = QStringLiteral("Write report"),
    });
    task.userID = QStringLiteral("U1");
    return task;
}

// A task as a new one is made: no optional fields but the two the initialiser sets.
inline TaskDo plainTask(const QString& id, const QString& title = QStringLiteral("Task"))
{
    return TaskDo(TaskDo::Arguments{
        .creationDate = Date(700000000.0),
        .id = id,
        .notes = QString(),
        .priority = 1,
        .projectID = QStringLiteral("inbox"),
        .sectionID = QStringLiteral("inbox"),
        .title = title,
    });
}

// Through text, as a file or a request carries it.
inline QJsonValue throughText(const QJsonValue& value)
{
    const QByteArray text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return QJsonDocument::fromJson(text).object();
}

// A value of another JSON kind than the one given.
inline QJsonValue otherKind(const QJsonValue& value)
{
    return value.isString() ? QJsonValue(12) : QJsonValue(QStringLiteral("x"));
}

// For every key of `encoded`: a missing or null required key fails with an
// error naming it, a mistyped key always fails, and an optional key may be
// missing or null.
template <typename T>
void expectStrictKeys(const QJsonObject& encoded, const QSet<QString>& optionalKeys)
{
    for (const auto& key : encoded.keys()) {
        SCOPED_TRACE(key.toStdString());
        const bool optional = optionalKeys.contains(key);
        struct Case {
            const char* name;
            std::function<void(QJsonObject&)> change;
            DecodingError::Kind kind;
        };
        const Case cases[] = {
            {"missing", [&](QJsonObject& o) { o.remove(key); }, DecodingError::Kind::keyNotFound},
            {"null", [&](QJsonObject& o) { o.insert(key, QJsonValue::Null); }, DecodingError::Kind::valueNotFound},
            {"mistyped", [&](QJsonObject& o) { o.insert(key, otherKind(o.value(key))); },
             DecodingError::Kind::typeMismatch},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            QJsonObject changed = encoded;
            c.change(changed);
            const bool mayPass = optional && c.kind != DecodingError::Kind::typeMismatch;
            if (mayPass) {
                EXPECT_NO_THROW(T::fromJson(changed));
                continue;
            }
            try {
                T::fromJson(changed);
                ADD_FAILURE() << "decoded without error";
            } catch (const DecodingError& error) {
                EXPECT_TRUE(error.path() == key || error.path().startsWith(key + u'.')
                            || error.path().startsWith(key + u'['))
                    << error.description();
                if (error.path() == key) {
                    EXPECT_EQ(error.kind(), c.kind) << error.description();
                }
            }
        }
    }
}

inline QSet<QString> keysOf(const QJsonValue& value)
{
    const QStringList keys = value.toObject().keys();
    return QSet<QString>(keys.begin(), keys.end());
}

} // namespace VelCoreTest
