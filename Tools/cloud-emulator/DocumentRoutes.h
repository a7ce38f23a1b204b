#pragma once

#include <QtGlobal>

// Time spent inside the document routes since the process started, in
// nanoseconds (benchmarks compare a client's time with it).
qint64 documentRoutesHandlingNanos();
// Document writes (set, merge, update, delete) applied so far, by every emulator of the process.
qint64 documentRoutesWrites();

class CloudEmulator;
class QJsonObject;
class QString;

// Puts a document (its REST "fields") into the emulator's own project past the
// rules: how the shared service keys, which no account may write, are seeded.
void seedDocument(CloudEmulator& emulator, const QString& collection, const QString& id, const QJsonObject& fields);
