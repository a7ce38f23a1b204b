#pragma once

// Shared by the fuzz targets: a Qt application without a GUI (as the
// emulator and test programs run), quiet logs, and a check that stops the
// run with a message the fuzzer keeps beside the input.

#include "VelCore/Json.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace Fuzz {

inline void start()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // A warning per input would slow the run to a crawl; failures are checks.
    if (!qEnvironmentVariableIsSet("FUZZ_LOG"))
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

[[noreturn]] inline void fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

inline void check(bool holds, const char* what, const QString& detail = QString())
{
    if (!holds)
        fail(what, detail);
}

// A private folder for the files a target writes, alive for the whole run;
// in memory where there is /dev/shm (every settings write syncs its file).
inline QString scratchFolder()
{
    static QTemporaryDir folder((QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                            : QDir::tempPath()) +
                                QStringLiteral("/velbin-fuzz-XXXXXX"));
    return folder.path();
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QString compact(const QJsonValue& value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return value.toVariant().toString();
}

// A value decoded from outside data encodes to JSON that decodes again to a
// value with the same JSON: what the program writes, it can read.
template <typename T>
void checkJsonRoundTrip(const T& decoded, const char* model)
{
    const QJsonValue written = Json::encode<T>(decoded);
    try {
        const T again = Json::decode<T>(written);
        check(Json::encode<T>(again) == written, model, QStringLiteral("written differently: ") + compact(written));
    } catch (const DecodingError& error) {
        fail(model, QStringLiteral("cannot read what it wrote: ") + error.description() + u'\n' + compact(written));
    }
}

// Decodes JSON text as T; false (nothing to check) when the text is no JSON
// or the decoder refuses it.
template <typename T>
bool decodeJson(const QByteArray& text, const char* model)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    const QJsonValue json = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    try {
        const T decoded = Json::decode<T>(json);
        checkJsonRoundTrip(decoded, model);
        return true;
    } catch (const DecodingError&) {
        return false;
    }
}

} // namespace Fuzz
