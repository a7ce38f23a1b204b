// Event recurrence rules (RRULE lines from calendars and cloud records): a
// rule read and written again means the same, and a decoded rule value
// (any finite numbers) writes a line that reads back. An even first byte
// gives rule text, an odd one a JSON value.

#include "FuzzSupport.h"

#include "Models/EventRecurrence.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray input = Fuzz::bytes(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        const auto rule = EventRecurrence::fromRRULE(QString::fromUtf8(input));
        if (!rule)
            return 0;
        const QString written = rule->toRRULE();
        const auto again = EventRecurrence::fromRRULE(written);
        Fuzz::check(again.has_value() && *again == *rule, "read, written and read again differs", written);
        Fuzz::check(again->toRRULE() == written, "written differently the second time", written);
        (void)rule->description();
        return 0;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(input, &error);
    if (error.error != QJsonParseError::NoError)
        return 0;
    try {
        const EventRecurrence value = EventRecurrence::fromJson(document.object());
        const QString written = value.toRRULE();
        const auto read = EventRecurrence::fromRRULE(written);
        Fuzz::check(read.has_value() && read->frequency == value.frequency, "a written rule does not read", written);
        Fuzz::check(value.count || !value.until || read->until, "the end date is lost", written);
        (void)value.description();
    } catch (const DecodingError&) {
    }
    return 0;
}
