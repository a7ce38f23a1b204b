/*
 * Checks how calendars and the online color table are built from outside data and how they go to
 * JSON and back. Sample values are encoded, decoded and compared, then single keys are changed to
 * see what decoding refuses. System calendars come in through fromEKCalendar, online role texts
 * through accessRoleFromGoogle.
 */
#include "JsonTestHelpers.h"

#include "Models/GoogleCalendarColors.h"
#include "Models/UserCalendar.h"

#include "Platform/Calendar/SystemCalendar.h"

namespace {

UserCalendar googleCalendar()
{
    return UserCalendar(AccessRole::owner, "#9fe1e7", "primary", "Work", CalendarSource::googleCalendar("me@x.com"));
}

TEST(UserCalendarTest, FromSystemCalendar)
{
    // 62 is 3E and 149 is 95 in hex, so these fractions give 3E95FF, in capitals and without a
    // number sign. Being writable makes the role writer, not owner.
    const SystemCalendar writable{"cal-1", "Home", SystemColor::rgb(62 / 255.0, 149 / 255.0, 1.0), true};
    const UserCalendar home = UserCalendar::fromEKCalendar(writable);
    EXPECT_EQ(home, UserCalendar(AccessRole::writer, "3E95FF", "cal-1", "Home", CalendarSource::appleCalendar()));
    EXPECT_TRUE(home.isVisible);

    SystemCalendar readOnly = writable;
    readOnly.allowsContentModifications = false;
    // A single component does not make an rgb color, so the color text comes out empty and the
    // calendar is still built.
    readOnly.color = SystemColor{{0.5}};
    const UserCalendar holidays = UserCalendar::fromEKCalendar(readOnly);
    EXPECT_EQ(holidays.accessRole, AccessRole::reader);
    EXPECT_EQ(holidays.color, "");
}

TEST(UserCalendarTest, JsonAndEquality)
{
    const UserCalendar calendar = googleCalendar();
    const QJsonValue json = calendar.toJson();
    EXPECT_EQ(keysOf(json), (std::set<std::string>{"accessRole", "color", "id", "isVisible", "title", "calendarSource"}));
    EXPECT_EQ(UserCalendar::fromJson(json), calendar);
    // No key is named as optional here, unlike avatarURL and comment of a Participant.
    checkKeyRules<UserCalendar>(json.toObject(), {});

    const UserCalendar apple = UserCalendar(AccessRole::reader, "FFFFFF", "a", "A", CalendarSource::appleCalendar());
    EXPECT_EQ(apple.toJson().toObject().value("calendarSource"), QJsonValue(parseObject(R"({"appleCalendar":{}})")));

    // Role text has to match exactly: a capital letter is refused, and so is "none".
    const std::pair<const char*, std::optional<AccessRole>> roles[] = {
        {"owner", AccessRole::owner}, {"Owner", std::nullopt}, {"freeBusyReader", AccessRole::freeBusyReader},
        {"writer", AccessRole::writer}, {"none", std::nullopt}};
    for (const auto& [text, role] : roles) {
        QJsonObject object = json.toObject();
        object.insert("accessRole", text);
        const auto error = decodingError<UserCalendar>(object);
        EXPECT_EQ(!error, role.has_value()) << text;
        if (role) {
            EXPECT_EQ(UserCalendar::fromJson(object).accessRole, *role);
        }
    }

    UserCalendar hidden = calendar;
    hidden.isVisible = false;
    EXPECT_NE(hidden, calendar);
    // Visibility goes into the hash as well as into the comparison.
    EXPECT_NE(qHash(hidden), qHash(calendar));
}

// Unlike fromJson, which refuses a role it does not know, this falls back to reader when the text
// is absent or unknown.
TEST(UserCalendarTest, OnlineAccessRoleText)
{
    EXPECT_EQ(accessRoleFromGoogle(std::nullopt), AccessRole::reader);
    EXPECT_EQ(accessRoleFromGoogle(QString("writer")), AccessRole::writer);
    EXPECT_EQ(accessRoleFromGoogle(QString("admin")), AccessRole::reader);
}

// The calendar colors have only key 1 and the event colors only key 2, so a lookup in the wrong
// table finds nothing.
const char* const colorTable = R"({
    "kind": "calendar#colors", "updated": "2012-02-14T00:00:00.000Z",
    "calendar": {"1": {"background": "#ac725e", "foreground": "#1d1d1d"}},
    "event": {"2": {"background": "#7ae7bf", "foreground": "#1d1d1d"}}})";

TEST(GoogleCalendarColorsTest, JsonAndLookup)
{
    const QJsonObject json = parseObject(colorTable);
    const GoogleCalendarColors colors = GoogleCalendarColors::fromJson(json);
    EXPECT_EQ(colors.kind, "calendar#colors");
    ASSERT_TRUE(colors.calendarColor("1"));
    EXPECT_EQ(colors.calendarColor("1")->background, "#ac725e");
    EXPECT_FALSE(colors.eventColor("1"));
    EXPECT_EQ(colors.eventColor("2")->background, "#7ae7bf");
    EXPECT_EQ(GoogleCalendarColors::fromJson(colors.toJson()), colors);
    checkKeyRules<GoogleCalendarColors>(json, {});

    const GoogleCalendarColors empty{"calendar#colors", "", {}, {}};
    EXPECT_EQ(GoogleCalendarColors::fromJson(empty.toJson()), empty);

    GoogleCalendarColors later = colors;
    later.updated = "2013-01-01T00:00:00.000Z";
    EXPECT_NE(later, colors);
}

TEST(GoogleCalendarColorsTest, ADefinitionMissingAKeyFailsTheTable)
{
    for (const char* member : {"background", "foreground"}) {
        QJsonObject json = parseObject(colorTable);
        // QJsonObject has value semantics: event and definition are copies, so the change has to
        // be inserted back level by level, or json would stay whole.
        QJsonObject event = json.value("event").toObject();
        QJsonObject definition = event.value("2").toObject();
        definition.remove(member);
        event.insert("2", definition);
        json.insert("event", event);
        EXPECT_TRUE(decodingError<GoogleCalendarColors>(json)) << member;
    }
    QJsonObject json = parseObject(colorTable);
    json.insert("calendar", QJsonArray{});
    EXPECT_TRUE(decodingError<GoogleCalendarColors>(json));
}

} // namespace
