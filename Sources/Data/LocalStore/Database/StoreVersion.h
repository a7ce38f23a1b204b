#pragma once

#include <QtGlobal>

// A mark of the stored tasks: it changes with every task row written through
// the store's connection, and with every write through another connection to
// the file.
struct StoreVersion {
    qint64 taskWrites = 0;
    qint64 dataVersion = 0;
    bool operator==(const StoreVersion&) const = default;
};
