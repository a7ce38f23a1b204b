#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QString>

namespace Json {

// QJsonDocument::fromJson that keeps every character of every string. Qt's
// parser drops a U+FEFF written as its three bytes at the start of a string
// (a key or a value), or right after an escape, as if it were a byte-order
// mark; as the escape \ufeff it is kept, and the two mean the same in JSON.
QJsonDocument parseDocument(const QByteArray& json, QJsonParseError* error = nullptr);

// The text of UTF-8 bytes with a leading U+FEFF kept (QString::fromUtf8 drops
// it as a byte-order mark): for the text of a string read straight from JSON.
QString textFromUtf8(QByteArrayView bytes);

} // namespace Json
