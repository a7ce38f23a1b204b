#pragma once

#include <QtGlobal>

// Time spent inside the document routes since the process started, in
// nanoseconds (benchmarks compare a client's time with it).
qint64 documentRoutesHandlingNanos();
// Document writes (set, merge, update, delete) applied so far, by every emulator of the process.
qint64 documentRoutesWrites();
