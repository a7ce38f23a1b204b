#pragma once

#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <stdexcept>

class QIODevice;

// The file is not one JSON object: what is wrong, as the JSON parser words it.
class ExportFileSyntaxError : public std::runtime_error {
public:
    explicit ExportFileSyntaxError(const QString& reason) : std::runtime_error(reason.toStdString()), m_reason(reason) {}
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// Reads the top-level object of an export file a piece at a time: each
// element of an array member is handed over as its own text, so memory
// holds one element, never the file.
class ExportFileReader {
public:
    struct Handler {
        // A member whose value is no array, with its value.
        std::function<void(const QString& key, const QJsonValue& value)> member;
        // A member whose value is an array; its elements follow.
        std::function<void(const QString& key)> array;
        // One element of the array member `key`, parsed.
        std::function<void(const QString& key, qsizetype index, const QJsonValue& element)> element;
        // After each element and member: the bytes of the file read so far.
        std::function<void(qint64 bytes)> progress;
    };

    // Throws ExportFileSyntaxError, or whatever a handler throws.
    static void read(QIODevice& device, const Handler& handler);
};
