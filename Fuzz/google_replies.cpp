// Replies of the calendar service: a page of events (each converted to the
// app's event or refused), the colour palette, an error body and the ID token
// of a sign-in. None crashes or hangs, and a converted event has an id. The
// first byte picks what the rest is.

#include "FuzzSupport.h"

#include "Data/Calendar/Google/GoogleEventConversion.h"
#include "Data/Calendar/Google/GoogleHttp.h"
#include "Data/Calendar/Google/GoogleSignIn.h"

#include <QJsonArray>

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
    switch (data[0] % 4) {
    case 0: {
        const QJsonObject page = QJsonDocument::fromJson(input).object();
        const QJsonObject calendar{{QStringLiteral("id"), QStringLiteral("primary")},
                                   {QStringLiteral("backgroundColor"), QStringLiteral("#3E95FF")}};
        for (const QJsonValue& item : page.value(QStringLiteral("items")).toArray()) {
            const std::optional<Event> event
                = EventUtils::event(item.toObject(), calendar, QStringLiteral("ada@example.com"), std::nullopt, zone);
            if (!event)
                continue;
            Fuzz::check(!event->id.isEmpty(), "an event without an id");
        }
        break;
    }
    case 1:
        try {
            (void)GoogleCalendarColors::fromJson(QJsonDocument::fromJson(input).object());
        } catch (const DecodingError&) {
        }
        break;
    case 2: {
        GoogleHttpResponse response;
        response.status = 400;
        response.body = input;
        (void)response.reason();
        break;
    }
    default:
        (void)emailFromIDToken(QString::fromUtf8(input));
        break;
    }
    return 0;
}
