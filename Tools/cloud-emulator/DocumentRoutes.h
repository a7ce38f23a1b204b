#pragma once

#include <QtGlobal>

// Time spent inside the document routes since the process started, in
// nanoseconds (benchmarks compare a client's time with it).
qint64 documentRoutesHandlingNanos();
