/*
 * Checks the values handed out by SharedKey: which defaults they start with, how handles to one
 * key share a value, and what survives in settings and JSON files. Tests write through a key,
 * flush or simulate a new process with restart(), then fetch the key again so that the value has
 * to come from storage. Bad stored data must read as the default and leave a message. The fixture
 * gathers those messages in one static list, which the tests search by key or file name.
 */
#include "JsonTestHelpers.h"

#include "Models/SharedKeys.h"

#include "Platform/AppPaths.h"
#include "Platform/Calendar/SystemParticipant.h"
#include "Platform/Settings/TypedSettings.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <mutex>

namespace {

// Collects warnings so that a test can see that a bad stored value was
// reported rather than silently dropped.
class SharedKeysTest : public testing::Test {
protected:
    // Empties the list before installing the handler, because the list is static and would
    // otherwise carry messages over from the previous test. Stored values are not reset here, so
    // the tests of defaults depend on storage being empty when they start.
    void SetUp() override
    {
        messages().clear();
        // Qt takes a plain function pointer as its handler, so the lambda cannot capture the
        // fixture. That is why it reaches the list through the static messages(). The previous
        // handler is kept for TearDown.
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type >= QtWarningMsg)
                messages().append(text);
        });
    }
    // Puts the earlier handler back, so that messages from tests outside this fixture are not
    // collected here.
    void TearDown() override { qInstallMessageHandler(m_previous); }

    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }
    // Matches a fragment anywhere in a message, so tests depend on the key or file name being
    // mentioned and not on the exact wording.
    static bool warned(const QString& fragment)
    {
        for (const QString& message : messages())
            if (message.contains(fragment))
                return true;
        return false;
    }
    // What a new process sees: nothing held in memory, storage as the last one left it at quit.
    static void restart()
    {
        // The flush has to come before the clear: once the registry has dropped its values,
        // changes not yet written would have no source left. The flush result is not checked here,
        // so a test that cares about it calls flushSharedFiles itself.
        arch::flushSharedFiles();
        arch::SharedRegistry::instance().clear();
    }

    static void writeFile(const QString& name, const QByteArray& bytes)
    {
        // Puts raw bytes where a shared file is expected, replacing what was there. A failed
        // ASSERT leaves just this helper and the calling test goes on. The bytes are complete on
        // return because QFile closes in its destructor.
        QFile file(AppPaths::applicationSupport() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QtMessageHandler m_previous = nullptr;
};

TaskDo task(const QString& id, const QString& title)
{
    TaskDo t;
    t.id = id;
    t.title = title;
    return t;
}

TEST_F(SharedKeysTest, HoldersOfOneKeySeeOneValue)
{
    // Two separate calls give two handles. The write goes through one and is read through the
    // other, which works if both refer to the same stored value.
    auto today = SharedKey::allTasks();
    auto planner = SharedKey::allTasks();
    today.withLock([](auto& tasks) { tasks.set(task("t1", "Write")); });
    ASSERT_TRUE(planner->contains("t1"));
    EXPECT_EQ(planner->byId("t1")->title, "Write");

    int heard = 0;
    QObject context;
    planner.observe(&context, [&](const auto& tasks) { heard = int(tasks.size()); });
    SharedKey::allTasks().withLock([](auto& tasks) { tasks.set(task("t2", "Read")); });
    // The second write comes from a third, temporary handle, yet the observer registered through
    // planner hears it. It counts 2 because t1 was already in the array when t2 was added.
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(today->size(), 2);
}

TEST_F(SharedKeysTest, InMemoryDefaults)
{
    EXPECT_TRUE(SharedKey::allAreas()->isEmpty());
    EXPECT_TRUE(SharedKey::allProjects()->isEmpty());
    EXPECT_TRUE(SharedKey::allSections()->isEmpty());
    EXPECT_TRUE(SharedKey::allTasks()->isEmpty());
    EXPECT_EQ(SharedKey::selectedPage().value(), Panel::today());
    EXPECT_EQ(SharedKey::projectDropDestination().value(), "");
    EXPECT_EQ(SharedKey::dragPosition().value(), QPointF(0, 0));
    EXPECT_EQ(SharedKey::projectDragPosition().value(), QPointF(0, 0));
    EXPECT_FALSE(SharedKey::plannerDropDate().value());
    EXPECT_FALSE(SharedKey::plannerDropPosition().value());
    EXPECT_FALSE(SharedKey::daySummary().value());
    EXPECT_FALSE(SharedKey::warning().value());
    // The braced list compiles because these seven keys have one common type. The key name is
    // printed on failure, as the loop would otherwise not show which one was not empty.
    for (auto key : {SharedKey::selectedTasks(), SharedKey::selectedEvents(), SharedKey::selectedSections(),
                     SharedKey::draggedTasks(), SharedKey::draggedProjects(), SharedKey::draggedAreas(),
                     SharedKey::draggedEvents()})
        EXPECT_TRUE(key->isEmpty()) << key.key().toStdString();
    // These defaults come from the clock, so they are compared with the present within five
    // seconds either way instead of exactly.
    for (auto key : {SharedKey::selectedDate(), SharedKey::displayStartDate(), SharedKey::displayEndDate()})
        EXPECT_LE(std::abs(key->timeIntervalSince(Date::now())), 5.0);

    const UserInfo user = SharedKey::userInfo().value();
    EXPECT_EQ(user.id, "");
    // The badges are optional, so this expects a map that is present and empty. An absent map
    // would not compare equal.
    EXPECT_EQ(user.badges, (QMap<QString, bool>{}));
    EXPECT_TRUE(user.hadChanges);
}

TEST_F(SharedKeysTest, StartingPetStoreStaysUntilReplacedAndDiffersAcrossProcesses)
{
    // A starting pet store gets a fresh random id, which makes the id a marker: the same id on the
    // second read means the default was kept, not built again. After restart() the id differs,
    // because reading a default did not store it.
    const QString first = SharedKey::petStore()->id;
    EXPECT_EQ(SharedKey::petStore()->id, first);
    EXPECT_EQ(SharedKey::petStore()->ownedPets, (QMap<QString, bool>{{"dog", true}}));
    restart();
    EXPECT_NE(SharedKey::petStore()->id, first);
}

TEST_F(SharedKeysTest, SettingsReadTheirDefaultsWhenAbsent)
{
    // The expected values are mixed, so one blanket default for missing flags could not pass:
    // cloudSync and showDaySummary start false, the other four true.
    const std::pair<arch::Shared<bool>, bool> flags[] = {
        {SharedKey::cloudSync(), false}, {SharedKey::showDaySummary(), false}, {SharedKey::showNewFeatures(), true},
        {SharedKey::showPet(), true},    {SharedKey::showSidebar(), true},     {SharedKey::showTutorial(), true}};
    for (const auto& [key, expected] : flags)
        EXPECT_EQ(key.value(), expected) << key.key().toStdString();
    EXPECT_EQ(SharedKey::fontSizeFactor().value(), 1.0);
    EXPECT_EQ(SharedKey::plannerLayout().value(), PlannerLayout::week);
    // Reading the default must not write it. The key stays absent from the settings after the read
    // above.
    EXPECT_FALSE(TypedSettings::instance().contains("plannerLayout"));
}

TEST_F(SharedKeysTest, SettingsKeepTheirValueAndTypeAcrossARestart)
{
    // Each value differs from its default (week, 1.0, true and false), so a setting lost in the
    // restart would show up as a wrong value.
    SharedKey::plannerLayout().set(PlannerLayout::month);
    SharedKey::fontSizeFactor().set(1.25);
    SharedKey::showPet().set(false);
    SharedKey::cloudSync().set(true);

    QSettings file(AppPaths::settingsFile(), QSettings::IniFormat);
    // Reads the INI file directly to pin the stored form: the layout is kept as its raw text
    // "Month", not as an enum number.
    EXPECT_EQ(file.value("plannerLayout").toString(), "Month");

    restart();
    EXPECT_EQ(SharedKey::plannerLayout().value(), PlannerLayout::month);
    EXPECT_EQ(SharedKey::fontSizeFactor().value(), 1.25);
    EXPECT_FALSE(SharedKey::showPet().value());
    EXPECT_TRUE(SharedKey::cloudSync().value());
    // INI files hold text, so the type has to be restored on reading. A string "1.25" or "false"
    // coming back would fail here even if it could be converted.
    EXPECT_EQ(TypedSettings::instance().value("fontSizeFactor")->metaType(), QMetaType::fromType<double>());
    EXPECT_EQ(TypedSettings::instance().value("showPet")->metaType(), QMetaType::fromType<bool>());
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

TEST_F(SharedKeysTest, WrongTypedSettingsReadAsTheDefaultAndAreReported)
{
    // "Fortnight" has the right type but names no layout, while "yes" and "big" are strings where
    // a bool and a double are expected. The results equal the plain defaults, so the warnings
    // below are what tells a rejected value from an absent one.
    TypedSettings::instance().setValue("plannerLayout", QString("Fortnight"));
    TypedSettings::instance().setValue("showPet", QString("yes"));
    TypedSettings::instance().setValue("fontSizeFactor", QString("big"));
    EXPECT_EQ(SharedKey::plannerLayout().value(), PlannerLayout::week);
    EXPECT_TRUE(SharedKey::showPet().value());
    EXPECT_EQ(SharedKey::fontSizeFactor().value(), 1.0);
    EXPECT_TRUE(warned("plannerLayout"));
    EXPECT_TRUE(warned("showPet"));
    EXPECT_TRUE(warned("fontSizeFactor"));
}

Event event(const QString& id)
{
    Event e;
    e.id = id;
    e.eventID = id + "-uid";
    e.title = "Lunch";
    e.color = "#FF0000";
    // The event lasts 3600 seconds. A quarter second has an exact binary form, so the dates can be
    // compared for equality after a trip through JSON while still showing that fractions are kept.
    e.startDate = Date(760000000.25);
    e.endDate = Date(760003600.25);
    e.source = CalendarSource::googleCalendar("me@example.com");
    e.url = QUrl("https://example.com/meet");
    return e;
}

TEST_F(SharedKeysTest, FileKeysWriteTheirJsonAndReadItBack)
{
    EXPECT_TRUE(SharedKey::allEvents()->isEmpty());
    EXPECT_FALSE(SharedKey::googleCalendarColors().value());

    SharedKey::allEvents().withLock([](auto& events) {
        events.set(event("e1"));
        events.set(event("e2"));
    });
    SharedKey::allCalendars().set(arch::IdentifiedArray<UserCalendar>{
        UserCalendar(AccessRole::owner, "#123456", "c1", "Work", CalendarSource::googleCalendar("me@example.com"))});
    SharedKey::googleCalendarColors().set(GoogleCalendarColors{"calendar#colors", "", {{"1", {"#a", "#b"}}}, {}});
    // Makes sure the pending writes have reached the disk before the test opens the file itself.
    ASSERT_TRUE(arch::flushSharedFiles());

    const QString eventsPath = fileStorageURL("allEvents.json").toLocalFile();
    QFile file(eventsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonDocument written = QJsonDocument::fromJson(file.readAll());
    ASSERT_TRUE(written.isArray());
    EXPECT_EQ(written.array().size(), 2);
    EXPECT_EQ(written.array().at(0).toObject().value("id"), QJsonValue("e1"));
    // Dates are written as plain numbers, the same seconds value the Date was built from, fraction
    // included.
    EXPECT_EQ(written.array().at(0).toObject().value("startDate"), QJsonValue(760000000.25));

    restart();
    ASSERT_EQ(SharedKey::allEvents()->size(), 2);
    // Compares the whole event and its position: e2 was added second and must come back second.
    EXPECT_EQ(SharedKey::allEvents()->at(1), event("e2"));
    EXPECT_EQ(SharedKey::allCalendars()->at(0).title, "Work");
    ASSERT_TRUE(SharedKey::googleCalendarColors().value());
    // Entry "1" was stored as {"#a", "#b"}, and the foreground is the second of the pair.
    EXPECT_EQ(SharedKey::googleCalendarColors().value()->calendarColor("1")->foreground, "#b");

    // Clearing the optional must also last through a restart, and reading the cleared state back
    // must not be reported as a corrupt file. The empty message list at the end covers that.
    SharedKey::googleCalendarColors().set(std::nullopt);
    restart();
    EXPECT_FALSE(SharedKey::googleCalendarColors().value());
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

TEST_F(SharedKeysTest, CorruptFilesReadAsTheDefaultAndAreReported)
{
    // Three ways to be unreadable: JSON cut off in the middle, valid JSON whose calendar has
    // nothing but an id, and valid JSON with a number as its kind. The files are written before
    // the keys are first read, since a value already in memory would hide them.
    writeFile("allEvents.json", "[{\"id\": \"broken\"");
    writeFile("allCalendars.json", "[{\"id\": \"c1\"}]");
    writeFile("googleCalendarColors.json", "{\"kind\": 3}");
    EXPECT_TRUE(SharedKey::allEvents()->isEmpty());
    EXPECT_TRUE(SharedKey::allCalendars()->isEmpty());
    EXPECT_FALSE(SharedKey::googleCalendarColors().value());
    EXPECT_TRUE(warned("allEvents.json"));
    EXPECT_TRUE(warned("allCalendars.json"));
    EXPECT_TRUE(warned("googleCalendarColors.json"));
}

// An attendee without an address and an event without a link: the file must
// read back whole (one such attendee used to make every event unreadable).
TEST_F(SharedKeysTest, EmptyURLsAreWrittenAbsentAndReadBackAbsent)
{
    SystemParticipant noAddress;
    noAddress.name = QStringLiteral("Room 4");
    noAddress.url = QUrl(QString());
    Event withEmpty = event("e1");
    // This sets the optional to an empty URL instead of clearing it, so the event holds a value in
    // memory that must still be absent after the round trip.
    withEmpty.url = QUrl();
    withEmpty.attendees = {Participant::fromEKParticipant(noAddress)};
    SharedKey::allEvents().withLock([&](auto& events) {
        events.set(withEmpty);
        // A second, ordinary event shows that the odd one does not spoil its neighbours: both must
        // be read back.
        events.set(event("e2"));
    });
    restart();
    ASSERT_EQ(SharedKey::allEvents()->size(), 2);
    const Event& read = SharedKey::allEvents()->at(0);
    EXPECT_FALSE(read.url.has_value());
    ASSERT_EQ(read.attendees.size(), 1);
    EXPECT_FALSE(read.attendees.at(0).avatarURL.has_value());
    EXPECT_EQ(read.attendees.at(0).displayName, "Room 4");

    // As written by earlier versions: "" reads as absent.
    QJsonObject old = withEmpty.toJson().toObject();
    old.insert("url", "");
    QJsonObject attendee = Participant().toJson().toObject();
    attendee.insert("avatarURL", "");
    old.insert("attendees", QJsonArray{attendee});
    const Event decoded = Event::fromJson(old);
    EXPECT_FALSE(decoded.url.has_value());
    ASSERT_EQ(decoded.attendees.size(), 1);
    EXPECT_FALSE(decoded.attendees.at(0).avatarURL.has_value());
    // The key is left out of the JSON altogether, not written as an empty string.
    EXPECT_FALSE(withEmpty.toJson().toObject().contains("url"));
}

// An undecodable shared file is kept beside itself before the next write
// replaces it, and the move is logged.
TEST_F(SharedKeysTest, AnUndecodableFileIsMovedAsideBeforeItIsWrittenOver)
{
    struct Case {
        const char* name;
        QByteArray content;
        std::function<void()> readAndWrite;
    };
    // The first case edits the value in place and the other two replace it outright. Those two
    // write an empty value, so the old file must be kept even when nothing of substance takes its
    // place.
    const QList<Case> cases{
        {"allEvents.json", "[{\"id\": \"broken\"", [] { SharedKey::allEvents().withLock([](auto& e) { e.set(event("e1")); }); }},
        {"allCalendars.json", "[{\"id\": \"c1\"}]", [] { SharedKey::allCalendars().set({}); }},
        {"googleCalendarColors.json", "{\"kind\": 3}", [] { SharedKey::googleCalendarColors().set(std::nullopt); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.name, c.content);
        c.readAndWrite();
        ASSERT_TRUE(arch::flushSharedFiles());
        const QStringList aside = QDir(AppPaths::applicationSupport())
                                      .entryList({QString::fromLatin1(c.name) + ".corrupt-*"}, QDir::Files);
        // Exactly one copy is expected per file, named after it with .corrupt- and a stamp of
        // eight digits, a T and six digits.
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.name) + R"(\.corrupt-\d{8}T\d{6})").match(aside.at(0)).hasMatch())
            << aside.at(0).toStdString();
        QFile kept(AppPaths::applicationSupport() + u'/' + aside.at(0));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The copy must hold the original bytes unchanged, so that the data can still be recovered
        // by hand.
        EXPECT_EQ(kept.readAll(), c.content);
        EXPECT_TRUE(warned(aside.at(0)));
    }
}

TEST_F(SharedKeysTest, FileStorageURLMakesTheFolder)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/velbin";
    // Removes the folder with whatever it holds, so that its existence afterwards can be credited
    // to fileStorageURL. The generic data location therefore has to be a test directory.
    QDir(folder).removeRecursively();
    ASSERT_FALSE(QFileInfo::exists(folder));
    const QUrl url = fileStorageURL("allEvents.json");
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.fileName(), "allEvents.json");
    EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // A second call finds the folder already there and must give the same URL.
    EXPECT_EQ(fileStorageURL("allEvents.json"), url);
}

} // namespace
