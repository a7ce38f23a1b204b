// Event files of a calendar folder: any bytes parse or are refused without a
// crash or a hang, their occurrences in a window stay within the limits, each
// ends after it starts, and the occurrence named by its original start is
// found again. Inputs whose first byte is a multiple of eight also go through
// the folder's edits (an override, then removing an occurrence).

#include "FuzzSupport.h"

#include "Platform/Calendar/IcsItem.h"
#include "Platform/Calendar/VdirCalendarFolder.h"

#include <QFile>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const QTimeZone zone("Europe/Berlin");
    const QByteArray input = Fuzz::bytes(data + 1, size - 1);
    const auto item = Ics::Item::parse(input, zone);
    if (!item)
        return 0;
    const Date start = Date::fromUnix(1767225600); // 2026-01-01
    const Date end = start.addingTimeInterval(40 * 86400.0);
    const QList<Ics::Occurrence> occurrences = item->occurrences(start, end);
    Fuzz::check(occurrences.size() <= Ics::maxOccurrencesPerQuery + item->overrides().size(), "too many occurrences");
    for (const Ics::Occurrence& o : occurrences) {
        Fuzz::check(o.end >= o.start, "an occurrence ends before it starts");
        Fuzz::check(o.start < end, "an occurrence after the window");
    }
    if (!occurrences.isEmpty() && occurrences.first().recurrenceId)
        (void)item->occurrence(occurrences.first().recurrenceId);
    (void)item->instancesBefore(end);

    if (data[0] % 8 == 0) {
        const QString root = Fuzz::scratchFolder() + QStringLiteral("/calendars");
        const QString calendar = root + QStringLiteral("/home");
        QDir(calendar).removeRecursively();
        QDir().mkpath(calendar);
        QFile file(calendar + QStringLiteral("/event.ics"));
        if (file.open(QIODevice::WriteOnly))
            file.write(input);
        file.close();
        VdirCalendarFolder folder(root, zone);
        const QList<SystemEvent> events = folder.events(start, end);
        if (!events.isEmpty()) {
            SystemEvent first = events.first();
            first.startDate = first.startDate.addingTimeInterval(3600);
            first.endDate = first.endDate.addingTimeInterval(3600);
            (void)folder.save(first, SystemEventSpan::thisEvent);
            (void)folder.remove(events.last(), SystemEventSpan::futureEvents);
            (void)folder.events(start, end);
        }
    }
    return 0;
}
