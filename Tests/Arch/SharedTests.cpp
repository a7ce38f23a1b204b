/*
 * Checks that handles on one key reach one value across stores, threads and simulated restarts,
 * with the value kept in memory, in the user settings or in a JSON file. The helpers build a new
 * handle at each call, so writing through one and reading through another shows that sharing goes
 * by key and not by object. resetForTest plays the restart: after it, a kept value can come only
 * from the settings or the file. File writes run on a worker, so flushSharedFiles is called where
 * a test needs the outcome at once.
 */
#include "Fixtures.h"
#include "Arch/Testing.h"
#include "Models/StorageProviders.h"
#include "Platform/AppPaths.h"
#include "Platform/Settings/TypedSettings.h"
#include "Support/TestEnvironment.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <thread>

using namespace arch;

namespace {

// The user defaults and the files, as the program registers them.
const bool g_storage = (installStorageProviders(), true);

struct Note {
    QString id;
    QString text;
    bool operator==(const Note&) const = default;
    VEL_FIELDS(id, text)
    QJsonValue toJson() const { return QJsonObject{{"id", id}, {"text", text}}; }
    // Both members are required. The corrupt-file test relies on this: an entry with an id but no
    // text must fail to decode instead of becoming a note with empty text.
    static Note fromJson(const QJsonValue& json)
    {
        const auto object = Json::requireObject(json);
        return {Json::require<QString>(object, "id"), Json::require<QString>(object, "text")};
    }
};

// The second argument is the default, which is read while nothing is stored under the key.
Shared<IdentifiedArray<Note>> notes() { return {InMemoryKey<IdentifiedArray<Note>>("notes"), {}}; }
Shared<double> sizeFactor() { return {AppStorageKey<double>("fontSizeFactor"), 1.0}; }
Shared<IdentifiedArray<Note>> noteFile() { return {FileStorageKey<IdentifiedArray<Note>>("notes.json"), {}}; }

// A feature whose state holds shared values.
struct NotesFeature {
    struct State {
        // The leading :: is needed because the member being declared hides the function of the
        // same name.
        Shared<IdentifiedArray<Note>> notes = ::notes();
        Shared<double> factor = sizeFactor();
        // Plain state, so each store counts its own edits, while the two shared members change for
        // every holder of their keys.
        int edits = 0;
        bool operator==(const State&) const = default;
    };
    struct Add { Note note; bool operator==(const Add&) const = default; };
    struct Grow { bool operator==(const Grow&) const = default; };
    using Action = std::variant<Add, Grow>;
    static Effect<Action> reduce(State& s, const Action& a)
    {
        ++s.edits;
        // Both changes depend on the value already there, so they run inside withLock; a separate
        // read and set could lose a write made in between by another thread.
        std::visit(Overloaded{
            [&](const Add& add) { s.notes.withLock([&](auto& list) { list.set(add.note); }); },
            [&](const Grow&) { s.factor.withLock([](double& f) { f += 0.5; }); },
        }, a);
        return {};
    }
};

} // namespace

TEST(Shared, holdersOfAKeyReachOneValue)
{
    Store<NotesFeature> first;
    Store<NotesFeature> second;
    QList<qsizetype> seenBySecond;
    // onChange does not report the size at subscription: after one note is added the list is {1},
    // not {0, 1}.
    auto sub = second.onChange([](const NotesFeature::State& s) { return s.notes->size(); },
                               [&](qsizetype n) { seenBySecond << n; });

    first.send(NotesFeature::Add{{"1", "milk"}});
    EXPECT_EQ(second.state().notes->size(), 1);
    // Checked without running the event loop, so a write on the GUI thread must reach the other
    // store before send returns.
    EXPECT_EQ(seenBySecond, (QList<qsizetype>{1}));

    // A write outside any reducer reaches the store's observers too.
    notes().withLock([](auto& list) { list.set({"2", "eggs"}); });
    EXPECT_EQ(seenBySecond, (QList<qsizetype>{1, 2}));
}

TEST(Shared, writesFromAnotherThreadAreHeardOnTheGuiThread)
{
    auto shared = notes();
    QObject context;
    bool heardOnGui = false;
    // The flag needs both the right thread and a list of one note, so a call that comes with the
    // old empty list does not count.
    shared.observe(&context, [&](const IdentifiedArray<Note>& list) {
        heardOnGui = list.size() == 1 && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    // The write is over once join returns, but its news must still be delivered on this thread.
    // That is why the test waits for the flag instead of checking it at once.
    std::thread([] { notes().withLock([](auto& list) { list.set({"1", "from worker"}); }); }).join();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return heardOnGui; }));
}

TEST(Shared, userDefaultsKeepTheirTypeAcrossARestart)
{
    sizeFactor().set(1.25);
    Shared<bool>(AppStorageKey<bool>("showPet"), true).set(false);
    // The comma checks that the text comes back as one string and not as a list of two.
    Shared<QString>(AppStorageKey<QString>("fontDesign"), "default").set("rounded, serif");
    Shared<float>(AppStorageKey<float>("volume"), 0.0f).set(0.5f);
    Shared<int>(AppStorageKey<int>("plannerDays"), 7).set(3);

    // A new process: nothing in memory, only the file.
    arch::testing::resetForTest();
    // A separate settings object over the same file shows the types as stored: a float must come
    // back as Float, not widened to Double.
    TypedSettings reopened(AppPaths::settingsFile());
    EXPECT_EQ(reopened.value("fontSizeFactor")->typeId(), QMetaType::Double);
    EXPECT_EQ(reopened.value("showPet")->typeId(), QMetaType::Bool);
    EXPECT_EQ(reopened.value("volume")->typeId(), QMetaType::Float);

    // Each default differs from the value written, such as 1.0 against 1.25, so a lost setting
    // cannot pass as a kept one.
    EXPECT_DOUBLE_EQ(sizeFactor().value(), 1.25);
    EXPECT_FALSE(Shared<bool>(AppStorageKey<bool>("showPet"), true).value());
    EXPECT_EQ(Shared<QString>(AppStorageKey<QString>("fontDesign"), "default").value(), "rounded, serif");
    EXPECT_FLOAT_EQ(Shared<float>(AppStorageKey<float>("volume"), 0.0f).value(), 0.5f);
    EXPECT_EQ(Shared<int>(AppStorageKey<int>("plannerDays"), 7).value(), 3);
}

TEST(Shared, absentOrWrongTypedSettingsReadTheDefault)
{
    EXPECT_DOUBLE_EQ(sizeFactor().value(), 1.0);
    TypedSettings::instance().setValue("showSidebar", QStringLiteral("not a bool"));
    TypedSettings::instance().setValue("zoom", QStringLiteral("abc"));
    arch::testing::resetForTest();
    EXPECT_TRUE(Shared<bool>(AppStorageKey<bool>("showSidebar"), true).value());
    // The default is 2.0 because a failed conversion of "abc" to a number gives 0, which this
    // check tells apart from the default.
    EXPECT_DOUBLE_EQ(Shared<double>(AppStorageKey<double>("zoom"), 2.0).value(), 2.0);
}

TEST(Shared, aSettingWrittenElsewhereReachesItsHolders)
{
    auto factor = sizeFactor();
    // Written past the shared value, straight to the settings. The handle already exists, so it
    // must follow the change and not just load once.
    TypedSettings::instance().setValue("fontSizeFactor", 1.5);
    EXPECT_DOUBLE_EQ(factor.value(), 1.5);
}

TEST(Shared, fileKeysWriteJsonAndReadItBack)
{
    noteFile().withLock([](auto& list) { list.set({"1", "milk"}); list.set({"2", "eggs"}); });
    // Without the flush the worker might not have written the file when it is opened below.
    ASSERT_TRUE(flushSharedFiles());
    const QString path = AppPaths::applicationSupport() + "/notes.json";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto document = QJsonDocument::fromJson(file.readAll());
    ASSERT_TRUE(document.isArray());
    EXPECT_EQ(document.array().size(), 2);
    // Neither the group nor other users may read the file.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    arch::testing::resetForTest();
    // The ids come back in the order they were added.
    EXPECT_EQ(noteFile().value().ids(), (QList<QString>{"1", "2"}));
}

TEST(Shared, aCorruptFileReadsAsTheDefault)
{
    // Three kinds of damage: text that is not JSON, an entry without its text, and two entries
    // with the same id. None may give a partly filled list.
    for (const QByteArray& content : {QByteArray("{not json"), QByteArray(R"([{"id":"1"}])"),
                                      QByteArray(R"([{"id":"1","text":"a"},{"id":"1","text":"b"}])")}) {
        SCOPED_TRACE(content.toStdString());
        // Drops the value read in the round before, so that each round really loads its own file.
        arch::testing::resetForTest();
        QFile file(AppPaths::applicationSupport() + "/notes.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_TRUE(noteFile().value().isEmpty());
    }
}

TEST(Shared, testStoreAssertsSharedChanges)
{
    {
        TestStore<NotesFeature> store;
        // The closure turns the state before the action into the expected one, and that includes
        // the shared values.
        store.send(NotesFeature::Add{{"1", "milk"}}, [](NotesFeature::State& s) {
            s.edits = 1;
            s.notes.withLock([](auto& list) { list.set({"1", "milk"}); });
        });
        store.send(NotesFeature::Grow{}, [](NotesFeature::State& s) {
            s.edits = 2;
            // The factor starts at its default 1.0 and Grow adds 0.5.
            s.factor.set(1.5);
        });
    }
    IssueCapture issues;
    {
        TestStore<NotesFeature> store;
        // Only the edit count is declared here. The added note is left out on purpose, and the
        // report must name the shared key.
        store.send(NotesFeature::Add{{"2", "eggs"}}, [](NotesFeature::State& s) { s.edits = 1; });
    }
    EXPECT_TRUE(issues.contains("shared inMemory:notes")) << issues.messages().join("\n").toStdString();
}

TEST(Shared, unkeyedBoxesAreSharedByCopiesOnly)
{
    Shared<int> a(5);
    Shared<int> copy = a;
    Shared<int> other(5);
    copy.set(6);
    EXPECT_EQ(a.value(), 6);
    EXPECT_EQ(other.value(), 5);
    // Boxes without a key still get distinct identities, even when they start with equal values.
    EXPECT_NE(a.key(), other.key());
}

TEST(Shared, anAbsentOptionalInAFileReadsBackAbsent)
{
    using Optional = std::optional<IdentifiedArray<Note>>;
    Shared<Optional> table(FileStorageKey<Optional>("table.json"), Optional{IdentifiedArray<Note>{{"1", "a"}}});
    table.set(std::nullopt);
    arch::testing::resetForTest();
    // The default given here is a present, empty list. Reading back nothing therefore proves that
    // the absence itself was stored in the file.
    EXPECT_FALSE((Shared<Optional>(FileStorageKey<Optional>("table.json"), Optional{IdentifiedArray<Note>{}}).value()));
}

namespace {
Shared<int> dragX() { return {InMemoryKey<int>("dragX"), 0}; }

// Holds no shared value until its reducer puts one in its state.
struct LaterFeature {
    struct State {
        std::optional<Shared<int>> drag;
        bool operator==(const State&) const = default;
    };
    struct Hold { bool operator==(const Hold&) const = default; };
    using Action = std::variant<Hold>;
    static Effect<Action> reduce(State& s, const Action&)
    {
        s.drag = dragX();
        return {};
    }
};
} // namespace

TEST(Shared, aStoreHearsOnlyOfTheKeysItsStateHolds)
{
    Store<NotesFeature> holder;
    Store<LaterFeature> later;
    int heardByHolder = 0;
    int heardByLater = 0;
    // Observing without a projection does not call back at subscription, so both counters start at
    // 0.
    auto a = holder.observe([&] { ++heardByHolder; });
    auto b = later.observe([&] { ++heardByLater; });

    dragX().set(1);
    EXPECT_EQ(heardByHolder, 0);
    EXPECT_EQ(heardByLater, 0);

    notes().withLock([](auto& list) { list.set({"1", "milk"}); });
    sizeFactor().set(2.0);
    EXPECT_EQ(heardByHolder, 2);
    EXPECT_EQ(heardByLater, 0);

    // A value the reducer puts in the state is heard from then on.
    later.send(LaterFeature::Hold{});
    // Hold changes the state and so notifies by itself; clearing the counter leaves only the write
    // that follows.
    heardByLater = 0;
    dragX().set(2);
    EXPECT_EQ(heardByLater, 1);
    EXPECT_EQ(heardByHolder, 2);

    // A write from another thread reaches the holder on the GUI thread.
    std::thread([] { notes().withLock([](auto& list) { list.set({"2", "eggs"}); }); }).join();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return heardByHolder == 3; }));
    EXPECT_EQ(heardByLater, 1);
}

// The writes of a shared file happen on a worker, the latest value winning.
TEST(Shared, fileWritesLeaveTheGuiThreadAndTheLatestValueWins)
{
    std::atomic<int> writes = 0;
    std::atomic<bool> onGui = false;
    // A copy of the storage in use, so that the wrapper can pass the bytes on and the test can put
    // it back.
    const FileStorage real = *fileStorage();
    setFileStorage({real.folder, [&, real](const QString& path, const QByteArray& bytes) {
                        ++writes;
                        if (QThread::currentThread() == QCoreApplication::instance()->thread())
                            onGui = true;
                        return real.write(path, bytes);
                    }});
    auto file = noteFile();
    // Every round replaces the note with id "1", so the list keeps one note whose last text is
    // "199".
    for (int i = 0; i < 200; ++i)
        file.withLock([i](auto& list) { list.set({"1", QString::number(i)}); });
    EXPECT_TRUE(TestSupport::waitUntil([&] { return writes > 0; }));
    // Must come before the flush, which writes on this thread and would set the flag.
    EXPECT_FALSE(onGui);
    ASSERT_TRUE(flushSharedFiles()); // the quit's flush: on the calling thread
    // The wrapper refers to the local counters, so it must be replaced before they go out of
    // scope.
    setFileStorage(real);
    // Fewer writes than changes shows that values set while a write is pending are merged into a
    // later one.
    EXPECT_LT(writes, 200);
    arch::testing::resetForTest();
    EXPECT_EQ(noteFile().value().byId("1")->text, "199");
}

// A write that fails (here the file's place is taken by a folder) is logged,
// kept and retried; a later value replaces it, and nothing is lost.
TEST(Shared, aFailedFileWriteIsRetriedWithTheLatestValue)
{
    auto file = noteFile();
    const QString path = AppPaths::applicationSupport() + "/notes.json";
    // A folder at the file's path makes each write fail until it is removed.
    ASSERT_TRUE(QDir().mkpath(path));
    file.withLock([](auto& list) { list.set({"1", "first"}); });
    EXPECT_FALSE(flushSharedFiles());
    file.withLock([](auto& list) { list.set({"2", "second"}); });
    // The second value fails as well, but it already holds both notes, so one successful write
    // later saves everything.
    EXPECT_FALSE(flushSharedFiles());
    ASSERT_TRUE(QDir(path).removeRecursively());
    // The worker retries on its own.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return QFileInfo(path).isFile(); }, 10000));
    ASSERT_TRUE(flushSharedFiles());
    arch::testing::resetForTest();
    EXPECT_EQ(noteFile().value().ids(), (QList<QString>{"1", "2"}));
}
