// The one-line repetition text of a task ("weekly|1|Monday,Friday") as the
// store and imports keep it: what reads is written and read back the same.

#include "FuzzSupport.h"

#include "VelCore/Models/Recurrence.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));
    const auto recurrence = Recurrence::fromString(text);
    if (!recurrence)
        return 0;
    const QString written = recurrence->toString();
    const auto again = Recurrence::fromString(written);
    Fuzz::check(again.has_value() && *again == *recurrence, "read, written and read again differs", written);
    Fuzz::check(again->toString() == written, "written differently the second time", written);
    (void)recurrence->title();
    (void)recurrence->description();
    Fuzz::checkJsonRoundTrip(*recurrence, "Recurrence");
    return 0;
}
