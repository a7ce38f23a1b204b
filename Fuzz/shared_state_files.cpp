// The files behind the file-backed shared keys (allEvents.json,
// allCalendars.json, googleCalendarColors.json), read the way the keys read
// them: whatever decodes is written and read back the same. The first byte
// picks the file.

#include "FuzzSupport.h"

#include "Models/SharedKeys.h"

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
    const QString path = Fuzz::scratchFolder() + QStringLiteral("/shared.json");
    {
        QFile file(path);
        Fuzz::check(file.open(QIODevice::WriteOnly), "scratch file");
        file.write(Fuzz::bytes(data + 1, size - 1));
    }
    const arch::detail::FileRead file = arch::detail::readJsonFile(path);
    if (file.status != arch::detail::FileRead::Status::read)
        return 0;
    const QJsonValue root = file.value;
    const auto read = [&root]<typename T>(const char* name) {
        try {
            Fuzz::checkJsonRoundTrip(Json::decode<T>(root), name);
        } catch (const DecodingError&) {
        }
    };
    switch (data[0] % 3) {
    case 0: read.operator()<IdentifiedArray<Event>>("allEvents.json"); break;
    case 1: read.operator()<IdentifiedArray<UserCalendar>>("allCalendars.json"); break;
    default: read.operator()<std::optional<GoogleCalendarColors>>("googleCalendarColors.json"); break;
    }
    return 0;
}
