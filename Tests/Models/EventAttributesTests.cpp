/*
 * Checks the small values that belong to an event: its calendar's source, its status, its type and
 * its participants. Tables of inputs and expected results drive the conversions. System status
 * numbers and online status texts turn into enums that keep different amounts of detail, so one
 * input is given to several converters. JSON decoding refuses unknown texts, while the converters
 * fall back to a default. Participants from the system store then use these rules, with their
 * status narrowed to a ResponseStatus.
 */
#include "JsonTestHelpers.h"

#include "Models/CalendarSource.h"
#include "Models/EventStatus.h"
#include "Models/EventType.h"
#include "Models/Participant.h"
#include "Models/ResponseStatus.h"

#include "Platform/Calendar/SystemParticipant.h"

#include <QSet>

namespace {

struct SourceCase {
    const char* json;
    std::optional<CalendarSource> expected; // nullopt: decoding fails
    // Left null where failure is enough; the message is then not compared.
    const char* error = nullptr;            // expected message, when fixed
};

const char* const invalidKeys = "Invalid number of keys found, expected one.";

// Only known keys are counted: one beside an unknown key decodes, while none or both give the
// fixed message. The payload of appleCalendar has to be an object, but an email in it is ignored;
// googleCalendar needs an email that is text.
TEST(CalendarSourceTest, DecodesOneKeyObjects)
{
    const SourceCase cases[] = {
        {R"({"appleCalendar":{}})", CalendarSource::appleCalendar()},
        {R"({"appleCalendar":{"email":"a@b.c"}})", CalendarSource::appleCalendar()},
        {R"({"appleCalendar":{},"other":1})", CalendarSource::appleCalendar()},
        {R"({"googleCalendar":{"email":"a@b.c"}})", CalendarSource::googleCalendar("a@b.c")},
        {R"({})", std::nullopt, invalidKeys},
        {R"({"other":{}})", std::nullopt, invalidKeys},
        {R"({"appleCalendar":{},"googleCalendar":{"email":"a"}})", std::nullopt, invalidKeys},
        {R"({"appleCalendar":true})", std::nullopt},
        {R"({"googleCalendar":{}})", std::nullopt},
        {R"({"googleCalendar":{"email":3}})", std::nullopt},
        {R"({"googleCalendar":"a@b.c"})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const QJsonObject json = parseObject(c.json);
        const auto error = decodingError<CalendarSource>(json);
        if (c.expected) {
            ASSERT_FALSE(error) << *error;
            EXPECT_EQ(CalendarSource::fromJson(json), *c.expected);
        } else {
            ASSERT_TRUE(error);
            if (c.error) {
                EXPECT_EQ(*error, c.error);
            }
        }
    }
}

TEST(CalendarSourceTest, EncodesCaseNameWithPayloadAndComparesByEmail)
{
    EXPECT_EQ(CalendarSource::appleCalendar().toJson().toObject(), parseObject(R"({"appleCalendar":{}})"));
    EXPECT_EQ(CalendarSource::googleCalendar("x@y.z").toJson().toObject(),
              parseObject(R"({"googleCalendar":{"email":"x@y.z"}})"));

    EXPECT_EQ(CalendarSource::appleCalendar(), CalendarSource::appleCalendar());
    EXPECT_NE(CalendarSource::googleCalendar("a@x"), CalendarSource::googleCalendar("b@x"));
    // An online calendar with an empty email must not pass for a system one, so the kind counts in
    // both comparison and hash.
    EXPECT_NE(CalendarSource::googleCalendar(""), CalendarSource::appleCalendar());
    EXPECT_NE(qHash(CalendarSource::googleCalendar("")), qHash(CalendarSource::appleCalendar()));
}

// Several numbers share one response: 1, 5 and 7 read as needsAction, 2 and 6 as accepted.
// ParticipantStatus keeps 5 apart as delegated. The numbers outside 0 to 7, here 8 and -1, give
// none and unknown.
TEST(StatusConversionTest, SystemParticipantStatusNumbers)
{
    struct Row {
        int number;
        ResponseStatus response;
        ParticipantStatus participant;
    };
    const Row rows[] = {
        {0, ResponseStatus::none, ParticipantStatus::unknown},
        {1, ResponseStatus::needsAction, ParticipantStatus::pending},
        {2, ResponseStatus::accepted, ParticipantStatus::accepted},
        {3, ResponseStatus::declined, ParticipantStatus::declined},
        {4, ResponseStatus::tentative, ParticipantStatus::tentative},
        {5, ResponseStatus::needsAction, ParticipantStatus::delegated},
        {6, ResponseStatus::accepted, ParticipantStatus::accepted},
        {7, ResponseStatus::needsAction, ParticipantStatus::pending},
        {8, ResponseStatus::none, ParticipantStatus::unknown},
        {-1, ResponseStatus::none, ParticipantStatus::unknown},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.number);
        EXPECT_EQ(responseStatusFromEKStatus(r.number), r.response);
        EXPECT_EQ(participantStatusFromEKStatus(r.number), r.participant);
    }

    // The way back has one number for each response and so can lose detail: 5 reads as
    // needsAction, which is written as 1, and 6 reads as accepted, which is written as 2.
    const std::pair<ResponseStatus, int> back[] = {{ResponseStatus::none, 0},     {ResponseStatus::accepted, 2},
                                                   {ResponseStatus::tentative, 4}, {ResponseStatus::declined, 3},
                                                   {ResponseStatus::needsAction, 1}};
    for (const auto& [status, number] : back)
        EXPECT_EQ(toEKStatus(status), number) << rawValue(status).toStdString();
    // Each listed case needs a number that reads back as the same case, delegated included.
    for (ParticipantStatus status : allCases<ParticipantStatus>())
        EXPECT_EQ(participantStatusFromEKStatus(toEKStatus(status)), status);
}

// Event numbers have their own table: 2 is tentative here but accepted for a participant, so the
// two sets of converters cannot be swapped. An unknown number such as 9 counts as confirmed, with
// no response.
TEST(StatusConversionTest, SystemEventStatusNumbers)
{
    const std::tuple<int, EventStatus, ResponseStatus> rows[] = {
        {0, EventStatus::confirmed, ResponseStatus::none},   {1, EventStatus::confirmed, ResponseStatus::accepted},
        {2, EventStatus::tentative, ResponseStatus::tentative}, {3, EventStatus::cancelled, ResponseStatus::declined},
        {9, EventStatus::confirmed, ResponseStatus::none},
    };
    for (const auto& [number, event, response] : rows) {
        EXPECT_EQ(eventStatusFromEKEventStatus(number), event) << number;
        EXPECT_EQ(responseStatusFromEKEventStatus(number), response) << number;
    }
    // 0 also reads as confirmed, but confirmed is written as 1.
    EXPECT_EQ(toEKEventStatus(EventStatus::confirmed), 1);
    EXPECT_EQ(toEKEventStatus(EventStatus::tentative), 2);
    EXPECT_EQ(toEKEventStatus(EventStatus::cancelled), 3);
}

// The same text goes to all three converters, and the spelling has to be exact: "Accepted" counts
// as unknown. An event is confirmed unless the text is tentative or cancelled. As a response,
// cancelled means nothing and gives none, just like absent or empty text.
TEST(StatusConversionTest, OnlineCalendarTexts)
{
    struct Row {
        std::optional<QString> text;
        EventStatus event;
        ResponseStatus response;
        ParticipantStatus participant;
    };
    const Row rows[] = {
        {std::nullopt, EventStatus::confirmed, ResponseStatus::none, ParticipantStatus::unknown},
        {"confirmed", EventStatus::confirmed, ResponseStatus::none, ParticipantStatus::unknown},
        {"tentative", EventStatus::tentative, ResponseStatus::tentative, ParticipantStatus::tentative},
        {"cancelled", EventStatus::cancelled, ResponseStatus::none, ParticipantStatus::unknown},
        {"accepted", EventStatus::confirmed, ResponseStatus::accepted, ParticipantStatus::accepted},
        {"declined", EventStatus::confirmed, ResponseStatus::declined, ParticipantStatus::declined},
        {"needsAction", EventStatus::confirmed, ResponseStatus::needsAction, ParticipantStatus::pending},
        {"Accepted", EventStatus::confirmed, ResponseStatus::none, ParticipantStatus::unknown},
        {"", EventStatus::confirmed, ResponseStatus::none, ParticipantStatus::unknown},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text.value_or("<absent>").toStdString());
        EXPECT_EQ(eventStatusFromGoogleEventStatus(r.text), r.event);
        EXPECT_EQ(responseStatusFromGoogleResponseStatus(r.text), r.response);
        EXPECT_EQ(participantStatusFromGoogleResponseStatus(r.text), r.participant);
    }
}

TEST(TextEnumTest, EventTypeCodesAsItsTextNotItsCaseName)
{
    // default is a C++ keyword and cannot name an enumerator, so name and text differ here; only
    // the text decodes.
    EXPECT_EQ(Json::encode(EventType::defaultEvent), QJsonValue("default"));
    EXPECT_EQ(Json::decode<EventType>(QJsonValue("workingLocation")), EventType::workingLocation);
    EXPECT_TRUE(decodingError<EventType>(QJsonValue("defaultEvent")));
    EXPECT_TRUE(decodingError<EventStatus>(QJsonValue("Confirmed")));
    EXPECT_TRUE(decodingError<ResponseStatus>(QJsonValue(1)));
    EXPECT_EQ(fromRawValue<EventType>("focusTime"), EventType::focusTime);
    // fromRawValue reports an unknown text as nullopt, where decoding fails with an error.
    EXPECT_EQ(fromRawValue<EventType>("unknownKind"), std::nullopt);
}

// Sets both optional fields, so that the JSON test sees the full set of keys.
Participant sampleParticipant()
{
    Participant p;
    p.avatarURL = QUrl("mailto:ann@example.com");
    p.comment = "See you";
    p.displayName = "Ann";
    p.email = "ann@example.com";
    p.isSelf = true;
    p.status = ResponseStatus::tentative;
    return p;
}

TEST(ParticipantTest, JsonKeysAndRules)
{
    const QJsonValue json = sampleParticipant().toJson();
    EXPECT_EQ(keysOf(json), (std::set<std::string>{"avatarURL", "comment", "displayName", "email", "isSelf", "status"}));
    EXPECT_EQ(json.toObject().value("avatarURL"), QJsonValue("mailto:ann@example.com"));
    EXPECT_EQ(Participant::fromJson(json), sampleParticipant());
    // avatarURL and comment are the keys that may be missing.
    checkKeyRules<Participant>(json.toObject(), {"avatarURL", "comment"});

    Participant bare = sampleParticipant();
    bare.avatarURL.reset();
    bare.comment.reset();
    // Absent optionals lose their key instead of being written as null.
    EXPECT_EQ(keysOf(bare.toJson()), (std::set<std::string>{"displayName", "email", "isSelf", "status"}));

    QJsonObject badStatus = json.toObject();
    badStatus.insert("status", "maybe");
    EXPECT_TRUE(decodingError<Participant>(badStatus));
}

TEST(ParticipantTest, FromSystemStoreKeepsParticipantsDistinct)
{
    SystemParticipant withName{QString("Bob"), QUrl("mailto:bob@example.com"), false, SystemParticipantStatus::delegated};
    SystemParticipant nameless{std::nullopt, QUrl("mailto:eve@example.com"), true, SystemParticipantStatus::accepted};
    // A bare number is accepted as the status too; 42 is outside the known range and has to read
    // as none.
    SystemParticipant otherAddress{QString("Room"), QUrl("urn:uuid:1234"), false, 42};

    const Participant bob = Participant::fromEKParticipant(withName);
    EXPECT_EQ(bob.displayName, "Bob");
    // The email is what follows mailto: in the URL. With another scheme, as for the room below,
    // the whole URL text is kept.
    EXPECT_EQ(bob.email, "bob@example.com");
    EXPECT_EQ(bob.avatarURL, QUrl("mailto:bob@example.com"));
    EXPECT_EQ(bob.comment, std::nullopt);
    EXPECT_FALSE(bob.isSelf);
    // Delegated is narrowed to needsAction in the participant; the finer status can still be had
    // from the system number.
    EXPECT_EQ(bob.status, ResponseStatus::needsAction);
    EXPECT_EQ(participantStatusFromEKStatus(withName.participantStatus), ParticipantStatus::delegated);

    const Participant eve = Participant::fromEKParticipant(nameless);
    EXPECT_EQ(eve.displayName, "Unknown");
    EXPECT_TRUE(eve.isSelf);
    EXPECT_EQ(eve.status, ResponseStatus::accepted);

    const Participant room = Participant::fromEKParticipant(otherAddress);
    EXPECT_EQ(room.email, "urn:uuid:1234");
    EXPECT_EQ(room.status, ResponseStatus::none);

    // A set drops duplicates, so three entries prove that no two ids are equal, even with one name
    // missing and one URL that is not a mail address.
    const QSet<QString> identities{bob.id(), eve.id(), room.id()};
    EXPECT_EQ(identities.size(), 3);
}

} // namespace
