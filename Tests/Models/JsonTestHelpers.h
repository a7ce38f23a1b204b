/*
 * Gives the model tests shared ways to parse JSON text, collect an object's keys and turn a failed
 * decoding into its error text. The check of required and optional keys builds on that last one,
 * decoding an object again and again with one key removed or set to null.
 */
#pragma once

#include "VelCore/Json.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

inline QJsonObject parseObject(const char* text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    // A parse error marks the test as failed but does not stop it; the caller then gets an empty
    // object.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

inline std::set<std::string> keysOf(const QJsonValue& value)
{
    std::set<std::string> keys;
    for (const QString& key : value.toObject().keys())
        keys.insert(key.toStdString());
    return keys;
}

// The error text of decoding, or nullopt when it succeeded.
template <typename T>
std::optional<std::string> decodingError(const QJsonValue& json)
{
    // Just DecodingError counts as a refusal; another exception passes through and fails the test.
    try {
        (void)Json::decode<T>(json);
        return std::nullopt;
    } catch (const DecodingError& error) {
        return error.description().toStdString();
    }
}

// Each required key removed fails the decoding; each optional key removed
// (or set to null) still decodes.
template <typename T>
void checkKeyRules(const QJsonObject& full, const std::set<std::string>& optionalKeys)
{
    // The complete object must decode first, or the failures expected below would prove nothing.
    ASSERT_FALSE(decodingError<T>(full)) << *decodingError<T>(full);
    for (const QString& key : full.keys()) {
        QJsonObject without = full;
        without.remove(key);
        QJsonObject nulled = full;
        nulled.insert(key, QJsonValue::Null);
        if (optionalKeys.count(key.toStdString())) {
            EXPECT_FALSE(decodingError<T>(without)) << "missing optional " << key.toStdString();
            EXPECT_FALSE(decodingError<T>(nulled)) << "null optional " << key.toStdString();
        } else {
            EXPECT_TRUE(decodingError<T>(without)) << "missing required " << key.toStdString();
            EXPECT_TRUE(decodingError<T>(nulled)) << "null required " << key.toStdString();
        }
    }
}
