// A text that starts with U+FEFF keeps it on every way text takes through
// JSON: the store's JSON columns, an export and its import, the cloud's
// documents (and the outbox they wait in), the shared-state files and the
// file of pending reminders.
#include "CloudTestSupport.h"

#include "Arch/Shared.h"
#include "Data/LocalStore/Export/GeneralSettingsDatabase.h"
#include "Models/SharedKeys.h"
#include "Models/StorageProviders.h"
#include "Notifications/NotificationScheduler.h"
#include "Support/RecordingNotificationCenter.h"

#include <QFileInfo>
#include <QJsonArray>

using namespace CloudTest;

namespace {

// One table test drives the fixture: it hands each text to each way, and the way writes the text
// out, reads it back through a second object or device, or straight from the file, and returns
// what it read. The ways share the emulator, the tokens and the round counter. The counter goes up
// before each call, so file names and users built from it differ between rounds. Devices made
// within one round share a user and differ by file, so one can read what the other sent.
class TextKept : public ::testing::Test {
public:
    TestSupport::RecordingNotifications notifications;
    Emulator emulator;
    QHash<QString, QString> tokens;
    int round = 0; // each round on files of its own

    void SetUp() override
    {
        ASSERT_TRUE(emulator.server->start(0));
        SharedKey::cloudSync().set(true);
    }
    std::unique_ptr<Device> device(const QString& name)
    {
        auto made = std::make_unique<Device>(TestSupport::testRoot() + u'/' + name + QString::number(round) + QStringLiteral(".sqlite"),
                                             emulator.config());
        // A user of its own each round: the cloud holds only this round's documents.
        const QString user = QStringLiteral("user%1").arg(round);
        // Two devices of one round ask for the same user; the second takes the token kept from the
        // first.
        if (!tokens.contains(user))
            tokens.insert(user, emulator.account(user));
        made->signInAs(user, tokens.value(user), QStringLiteral("recovery-code"));
        return made;
    }
};

// Each way gives back the text it was handed, after its round.
struct Way {
    const char* name;
    QString (*roundTrip)(TextKept&, const QString&);
};

QString throughThePetStoreColumn(TextKept& t, const QString& text)
{
    auto app = t.device(QStringLiteral("pets"));
    PetStore store = PetStore::starting();
    store.ownedPetsNames.insert(QStringLiteral("dog"), text);
    await(app->database->addPetStore(store));
    // A second database on the same configuration reads the row, so the answer can't come from
    // what the writing object still holds.
    const auto reopened = std::make_shared<ModelActorDatabase>(app->database->configuration());
    return await(reopened->fetchPetStores()).value(0).ownedPetsNames.value(QStringLiteral("dog"));
}

QString throughExportAndImport(TextKept& t, const QString& text)
{
    auto from = t.device(QStringLiteral("exported"));
    // The text goes into both fields: the notes are checked here, the title by the caller.
    const TaskDo task(TaskDo::Arguments{.id = "T1", .notes = text, .projectID = "inbox", .sectionID = "inbox", .title = text});
    await(from->database->insertTask(task));
    const ExportResult written =
        await(GeneralSettingsDatabase(from->database).exportToFolder(TestSupport::testRoot() + QStringLiteral("/out") + QString::number(t.round)));
    EXPECT_TRUE(written.path) << written.failure.toStdString();
    auto into = t.device(QStringLiteral("imported"));
    // A failed export has only been recorded by now, not stopped; the import then gets an empty
    // path.
    await(GeneralSettingsDatabase(into->database).importData(written.path.value_or(QString())));
    const QList<TaskDo> stored = into->storedTasks();
    EXPECT_EQ(stored.value(0).notes, text);
    return stored.value(0).title;
}

QString throughACloudDocument(TextKept& t, const QString& text)
{
    auto first = t.device(QStringLiteral("first"));
    auto second = t.device(QStringLiteral("second"));
    // The pet store's names travel in clear: the text itself is in the JSON.
    PetStore store = PetStore::starting();
    store.ownedPetsNames.insert(QStringLiteral("dog"), text);
    await(first->pets->savePetStore(store));
    // The second device has a store file of its own, so the save must leave the first one's outbox
    // before the fetch.
    EXPECT_TRUE(await(first->store->flush()));
    const std::optional<PetStore> fetched = await(second->pets->fetchPetStore());
    return fetched ? fetched->ownedPetsNames.value(QStringLiteral("dog")) : QString();
}

QString throughASharedStateFile(TextKept& t, const QString& text)
{
    const QString path =
        arch::FileStorageKey<QJsonArray>(QStringLiteral("kept-text-%1.json").arg(t.round)).path();
    EXPECT_FALSE(path.isEmpty()) << "no file storage registered";
    arch::detail::scheduleJsonWrite(path, [text] { return QJsonValue(QJsonArray{text}); });
    // The file's appearance ends the wait. This works because the round is in its name: an earlier
    // round's file can't be mistaken for it.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return QFileInfo::exists(path); }));
    // Anything but an array with a string first reads as an empty string, which equals none of the
    // texts.
    return arch::detail::readJsonFile(path).value.toArray().at(0).toString();
}

QString throughThePendingRemindersFile(TextKept& t, const QString& text)
{
    const QString path = TestSupport::testRoot() + QStringLiteral("/pending-%1.json").arg(t.round);
    // A day ahead, so the reminder is still due when the file is read again.
    const QDateTime later = QDateTime::currentDateTime().addDays(1);
    NotificationScheduler::Options options;
    options.filePath = path;
    options.deliver = [](const NotificationRequest&) {};
    {
        // The block ends the writing scheduler before another opens the same file.
        NotificationScheduler scheduler(options);
        scheduler.add(NotificationRequest{QStringLiteral("R1"), NotificationContent{text, text},
                                          NotificationTrigger::matching(later)});
        scheduler.flush();
    }
    NotificationScheduler reread(options);
    const NotificationRequest pending = reread.pending().value(0);
    EXPECT_EQ(pending.content.body, std::optional<QString>(text));
    return pending.content.title;
}

TEST_F(TextKept, aLeadingByteOrderMarkIsKeptOnEveryJsonWay)
{
    const Way ways[] = {
        {"the pet store's column", throughThePetStoreColumn},
        {"an export and its import", throughExportAndImport},
        {"a cloud document and its outbox", throughACloudDocument},
        {"a shared-state file", throughASharedStateFile},
        {"the pending reminders' file", throughThePendingRemindersFile},
    };
    // Dropping one leading mark would turn the second text into the first and leave the third
    // empty. The last has its mark inside, where it isn't a byte order mark.
    const QString texts[] = {
        QStringLiteral("\uFEFFRex"),
        QStringLiteral("\uFEFF\uFEFFRex"),
        QStringLiteral("\uFEFF"),
        QStringLiteral("Re\uFEFFx"),
    };
    // Comes before the rounds because the shared-state way needs a registered file storage to get
    // a path.
    installStorageProviders();
    for (const Way& way : ways)
        for (const QString& text : texts) {
            SCOPED_TRACE(std::string(way.name) + ", round " + std::to_string(++round));
            // Compared as code points, so a failure prints the invisible mark as 65279.
            EXPECT_EQ(way.roundTrip(*this, text).toUcs4(), text.toUcs4());
        }
}

} // namespace
