// The first load of the process with the first page's tasks read ahead: the
// page's tasks first, every task once the page has shown them, the same
// array in the end, and no change made in between lost.
#include "SyncSupport.h"

#include <QCoroSignal>

#include "Support/RecordingNotificationCenter.h"
#include "Support/TestEnvironment.h"

using StoreTest::wait;

namespace {

constexpr double day = 86400;
const DateSpan today{Date(100 * day), Date(101 * day)};

// Held shut until opened: what the load waits for once the first tasks are in.
class Gate : public QObject {
    Q_OBJECT
public:
    bool isOpen = false;
    void open()
    {
        isOpen = true;
        emit opened();
    }
    QCoro::Task<> passed()
    {
        if (!isOpen)
            co_await qCoro(this, &Gate::opened);
    }
signals:
    void opened();
};

TaskDo dated(const QString& id, qint64 index, std::optional<Date> start, std::optional<Date> deadline = std::nullopt)
{
    TaskDo task = Build::task(id, Project::inboxID, index);
    task.startDate = start;
    task.deadline = deadline;
    task.hadChanges = false;
    return task;
}

// Tasks of today (by start or deadline, at both edges) among others, stored
// out of index order.
QList<TaskDo> storedTasks()
{
    return {dated("yesterday", 3, Date(99.5 * day)),
            dated("lateToday", 5, Date(101 * day - 1)),
            dated("tomorrow", 1, Date(101 * day)),
            dated("dueToday", 0, Date(90 * day), Date(100 * day)),
            dated("undated", 2, std::nullopt),
            dated("startToday", 4, Date(100 * day))};
}

// The counts each signal carried, in order.
struct Heard {
    QList<qsizetype> first;
    QList<qsizetype> loaded;
    explicit Heard(SyncManager* sync)
    {
        QObject::connect(sync, &SyncManager::firstTasksLoaded, [this](qsizetype n) { first << n; });
        QObject::connect(sync, &SyncManager::tasksLoaded, [this](qsizetype n) { loaded << n; });
    }
};

QStringList idsOf(const TaskDatabase::Tasks& tasks)
{
    QStringList ids;
    for (const TaskDo& task : tasks)
        ids << task.id;
    return ids;
}

class FirstTasksTest : public ::testing::Test {
protected:
    // Deletions take their task's reminder away.
    TestSupport::RecordingNotifications notifications;
    void SetUp() override { SharedKey::cloudSync().set(false); }

    std::unique_ptr<Device> seeded(const QString& name)
    {
        auto device = std::make_unique<Device>(name, RecordingDocuments::newAccount());
        for (const TaskDo& task : storedTasks())
            wait(device->data.database->insertTask(task));
        return device;
    }

    void readAhead(Device& device, Gate& gate)
    {
        device.sync->setFirstTasks(SyncManager::FirstTasks{[] { return std::optional<QList<DateSpan>>({today}); },
                                                           [&gate] { return gate.passed(); }});
    }
};

TEST_F(FirstTasksTest, theDaysTasksComeFirstInStoreOrderAndEveryTaskOnlyOnceThePageShowedThem)
{
    auto device = seeded(QStringLiteral("first"));
    Gate gate;
    readAhead(*device, gate);
    Heard heard(device->sync.get());
    QCoro::Task<> load = device->sync->loadLocalData(false);

    ASSERT_TRUE(TestSupport::waitUntil([&] { return heard.first.size() == 1; }));
    EXPECT_EQ(heard.first.first(), 3);
    // By index, as the whole array orders them; the day's end and the next day's start stay out.
    EXPECT_EQ(idsOf(SharedKey::allTasks().value()), (QStringList{"dueToday", "startToday", "lateToday"}));
    // Nothing more is read while the page has not shown them.
    QCoreApplication::processEvents();
    EXPECT_TRUE(heard.loaded.isEmpty());
    EXPECT_EQ(SharedKey::allTasks().value().size(), 3);

    gate.open();
    wait(std::move(load));
    EXPECT_EQ(heard.loaded, QList<qsizetype>{6});
    EXPECT_EQ(heard.first, QList<qsizetype>{3});
    EXPECT_EQ(idsOf(SharedKey::allTasks().value()),
              (QStringList{"dueToday", "tomorrow", "undated", "yesterday", "startToday", "lateToday"}));
    EXPECT_EQ(device->steps->mid(0, 4).join(", "), "loadAreas, loadProjects, loadSections, fetchAllTasks");
}

TEST_F(FirstTasksTest, theLoadEndsInTheSameSharedArrayAsAReadOfEveryTaskAtOnce)
{
    TaskDatabase::Tasks atOnce;
    {
        auto device = seeded(QStringLiteral("atOnce"));
        wait(device->sync->loadLocalData(false));
        atOnce = SharedKey::allTasks().value();
    }
    SharedKey::allTasks().set(TaskDatabase::Tasks());
    auto device = seeded(QStringLiteral("ahead"));
    Gate gate;
    gate.open();
    readAhead(*device, gate);
    wait(device->sync->loadLocalData(false));
    EXPECT_EQ(SharedKey::allTasks().value(), atOnce);
    EXPECT_EQ(SharedKey::allTasks().value().toList(), wait(device->data.taskDB.fetchAllTasks()).toList());
    // A later load reads every task at once.
    Heard heard(device->sync.get());
    wait(device->sync->loadLocalData(true));
    EXPECT_EQ(heard.first, QList<qsizetype>{6});
    EXPECT_EQ(SharedKey::allTasks().value(), atOnce);
}

TEST_F(FirstTasksTest, editsAddsAndDeletionsMadeWhileThePageShowsItsTasksSurviveTheFullLoad)
{
    auto device = seeded(QStringLiteral("gap"));
    Gate gate;
    readAhead(*device, gate);
    Heard heard(device->sync.get());
    QCoro::Task<> load = device->sync->loadLocalData(false);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return heard.first.size() == 1; }));

    TaskDatabase tasks = device->data.taskDB;
    TaskDo edited = *SharedKey::allTasks().value().byId("startToday");
    edited.title = QStringLiteral("Edited while loading");
    wait(tasks.updateTask(edited));
    TaskDo added = dated("addedNow", 9, Date(100.5 * day));
    wait(tasks.addTask(added.id, added, Project::inboxID, false));
    wait(tasks.deleteTask(QStringLiteral("lateToday")));
    wait(tasks.deleteTask(QStringLiteral("yesterday"))); // not among the first tasks

    gate.open();
    wait(std::move(load));
    const TaskDatabase::Tasks all = SharedKey::allTasks().value();
    ASSERT_TRUE(all.byId("startToday"));
    EXPECT_EQ(all.byId("startToday")->title, QStringLiteral("Edited while loading"));
    EXPECT_TRUE(all.contains("addedNow"));
    EXPECT_FALSE(all.contains("lateToday"));
    EXPECT_FALSE(all.contains("yesterday"));
    EXPECT_EQ(all.size(), 5);
    // The array and the store agree, task by task.
    const TaskDatabase::Tasks stored = wait(tasks.fetchAllTasks());
    EXPECT_EQ(stored.size(), all.size());
    for (const TaskDo& task : stored) {
        ASSERT_TRUE(all.byId(task.id)) << task.id.toStdString();
        EXPECT_EQ(all.byId(task.id)->title, task.title);
    }
}

TEST_F(FirstTasksTest, aPageThatNeedsEveryTaskReadsThemAllAtOnce)
{
    auto device = seeded(QStringLiteral("none"));
    bool waited = false;
    device->sync->setFirstTasks(SyncManager::FirstTasks{[] { return std::optional<QList<DateSpan>>(); },
                                                        [&waited]() -> QCoro::Task<> {
                                                            waited = true;
                                                            co_return;
                                                        }});
    Heard heard(device->sync.get());
    wait(device->sync->loadLocalData(false));
    EXPECT_EQ(heard.first, QList<qsizetype>{6});
    EXPECT_FALSE(waited);
    EXPECT_EQ(SharedKey::allTasks().value().size(), 6);
}

} // namespace

#include "FirstTasksTests.moc"
