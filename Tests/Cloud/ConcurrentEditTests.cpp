// Two devices of one account editing the same records at the same time, and
// one device editing offline, against the emulator program in its own process.
#include "CloudTestSupport.h"

#include "Support/FaultProxy.h"

#include "Data/Cases/Builders.h"
#include "Data/Cloud/LiveAreaFirestoreClient.h"
#include "Data/Cloud/LiveProjectFirestoreClient.h"
#include "Data/Cloud/LiveProjectSectionFirestoreClient.h"
#include "Data/Cloud/TaskDocument.h"
#include "Models/SharedKeys.h"
#include "Support/RecordingNotificationCenter.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

using namespace CloudTest;

namespace {

struct Kind;

class ConcurrentEdits : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    EmulatorProcess emulator{TestSupport::testRoot() + QStringLiteral("/cloud.sqlite")};
    QString token = emulator.account("alice");
    const QString code = QStringLiteral("recovery-code-of-alice");
    std::vector<std::weak_ptr<cloud::DocumentStore>> stores;

    void SetUp() override
    {
        ASSERT_TRUE(emulator.start());
        SharedKey::cloudSync().set(true);
    }
    void TearDown() override
    {
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            return std::all_of(stores.begin(), stores.end(), [](const auto& store) { return store.expired(); });
        }, 5000));
    }

    std::unique_ptr<Device> bare(const QString& name, cloud::CloudConfig config)
    {
        auto made = std::make_unique<Device>(TestSupport::testRoot() + u'/' + name + QStringLiteral(".sqlite"),
                                             std::move(config));
        made->signInAs("alice", token, code);
        stores.push_back(made->store);
        return made;
    }
    std::unique_ptr<SyncedDevice> device(const QString& name)
    {
        return std::make_unique<SyncedDevice>(bare(name, emulator.config()));
    }

    // A makes the record and sends it; true once B holds it too.
    static bool madeOnBoth(SyncedDevice& a, SyncedDevice& b, const Kind& kind, const QString& id, const QString& field);

    // Polls on both devices until `holds`.
    static bool settled(SyncedDevice& a, SyncedDevice& b, const std::function<bool()>& holds)
    {
        return TestSupport::waitUntil([&] {
            a.device->store->resume();
            b.device->store->resume();
            a.settle();
            b.settle();
            return holds();
        }, 10000);
    }
};

// The fields of a document as the server keeps them, decrypted.
cloud::FieldMap cloudCopy(Device& reader, const QString& collection, const QString& id)
{
    const std::optional<cloud::Document> document = await(reader.store->getDocument(collection, id));
    return document ? document->fields : cloud::FieldMap();
}

QString textOf(const cloud::FieldMap& fields, const QString& key)
{
    const auto found = fields.find(key);
    return found == fields.end() ? QString() : found->second.textValue();
}

using Save = std::function<void()>;

// One kind of record: how a device makes, edits and reads one, and how its
// document reads back.
struct Kind {
    const char* collection;
    std::function<void(SyncedDevice&, const QString& id)> make;
    // Reads the device's copy now; the save it gives changes one field of
    // that copy to `value` and writes it, as an editor's save does.
    std::function<Save(SyncedDevice&, const QString& id, const QString& field, const QString& value)> prepare;
    // The field of the device's copy (empty when there is none).
    std::function<QString(SyncedDevice&, const QString& id, const QString& field)> read;
    // The plain field of the decrypted document.
    std::function<QString(const cloud::FieldMap&, const QString& code, const QString& field)> readCloud;
};

QString taskField(const TaskDo& task, const QString& field)
{
    if (field == "title")
        return task.title;
    if (field == "notes")
        return task.notes;
    if (field == "priority")
        return task.priority ? QString::number(*task.priority) : QStringLiteral("none");
    return task.startDate ? QString::number(task.startDate->timeIntervalSinceReferenceDate(), 'f', 0)
                          : QStringLiteral("none");
}

void setTaskField(TaskDo& task, const QString& field, const QString& value)
{
    if (field == "title")
        task.title = value;
    else if (field == "notes")
        task.notes = value;
    else
        task.startDate = value == "none" ? std::nullopt : std::optional(Date(value.toDouble()));
}

const Kind tasks{
    "tasks",
    [](SyncedDevice& d, const QString& id) { await(d.data.taskDB.addTask(id, task(id, "Title", "Notes"), "inbox", false)); },
    [](SyncedDevice& d, const QString& id, const QString& field, const QString& value) -> Save {
        const TaskDo base = *await(d.db()->fetchTask(id));
        return [&d, base, field, value] {
            TaskDo copy = base;
            setTaskField(copy, field, value);
            await(d.data.taskDB.updateTask(copy, base));
        };
    },
    [](SyncedDevice& d, const QString& id, const QString& field) {
        const std::optional<TaskDo> stored = await(d.db()->fetchTask(id));
        return stored ? taskField(*stored, field) : QString();
    },
    [](const cloud::FieldMap& fields, const QString& code, const QString& field) {
        TaskDo task = TaskDocument::decode(fields);
        task.decrypt(code);
        return taskField(task, field);
    }};

template <typename T>
QString& fieldOf(T& record, const QString& field)
{
    if (field == "color")
        return record.color;
    return record.title;
}
QString& fieldOf(Project& project, const QString& field)
{
    if (field == "notes")
        return project.notes;
    if (field == "color")
        return project.color;
    return project.title;
}

const Kind areas{
    "areas", [](SyncedDevice& d, const QString& id) { await(d.data.areaDB.addArea(Build::area(id, 1))); },
    [](SyncedDevice& d, const QString& id, const QString& field, const QString& value) -> Save {
        const Area base = *await(d.db()->fetchArea(id));
        return [&d, base, field, value] {
            Area copy = base;
            fieldOf(copy, field) = value;
            await(d.data.areaDB.updateArea(copy, base));
        };
    },
    [](SyncedDevice& d, const QString& id, const QString& field) {
        std::optional<Area> stored = await(d.db()->fetchArea(id));
        return stored ? fieldOf(*stored, field) : QString();
    },
    [](const cloud::FieldMap& fields, const QString& code, const QString& field) {
        Area area = LiveAreaFirestoreClient::decode(fields);
        area.decrypt(code);
        return fieldOf(area, field);
    }};

const Kind projects{
    "projects", [](SyncedDevice& d, const QString& id) { await(d.data.projectDB.addProject(Build::project(id))); },
    [](SyncedDevice& d, const QString& id, const QString& field, const QString& value) -> Save {
        const Project base = *await(d.db()->fetchProject(id));
        return [&d, base, field, value] {
            Project copy = base;
            fieldOf(copy, field) = value;
            await(d.data.projectDB.updateProject(copy, base));
        };
    },
    [](SyncedDevice& d, const QString& id, const QString& field) {
        std::optional<Project> stored = await(d.db()->fetchProject(id));
        return stored ? fieldOf(*stored, field) : QString();
    },
    [](const cloud::FieldMap& fields, const QString& code, const QString& field) {
        Project project = LiveProjectFirestoreClient::decode(fields);
        project.decrypt(code);
        return fieldOf(project, field);
    }};

const Kind sections{
    "projectSections",
    [](SyncedDevice& d, const QString& id) { await(d.data.sectionDB.addSection(Build::section(id, "inbox"))); },
    [](SyncedDevice& d, const QString& id, const QString& field, const QString& value) -> Save {
        const ProjectSection base = *await(d.db()->fetchSection(id));
        return [&d, base, field, value] {
            ProjectSection copy = base;
            fieldOf(copy, field) = value;
            await(d.data.sectionDB.updateSection(copy, base));
        };
    },
    [](SyncedDevice& d, const QString& id, const QString& field) {
        std::optional<ProjectSection> stored = await(d.db()->fetchSection(id));
        return stored ? fieldOf(*stored, field) : QString();
    },
    [](const cloud::FieldMap& fields, const QString& code, const QString& field) {
        ProjectSection section = LiveProjectSectionFirestoreClient::decode(fields);
        section.decrypt(code);
        return fieldOf(section, field);
    }};

bool ConcurrentEdits::madeOnBoth(SyncedDevice& a, SyncedDevice& b, const Kind& kind, const QString& id,
                                 const QString& field)
{
    kind.make(a, id);
    if (!await(a.device->store->flush()))
        return false;
    const QString made = kind.read(a, id, field);
    return settled(a, b, [&] { return kind.read(b, id, field) == made; });
}

// One record of `kind`, field A changed to value A on device A and field B to value B on device B.
struct Case {
    const char* name;
    const Kind& kind;
    const char* fieldA;
    const char* valueA;
    const char* fieldB;
    const char* valueB;
};

// Device A changes one field and device B another before either polls (of one
// field, B's edit follows A's write to the server). Both stores and the cloud
// end with both edits (the same field: B's, the later write), and the text
// stays encrypted.
TEST_F(ConcurrentEdits, editsOfDifferentFieldsOnTwoDevicesAreAllKept)
{
    const Case cases[] = {
        {"task title on A, notes on B", tasks, "title", "Title from A", "notes", "Notes from B"},
        {"task notes on A, title on B", tasks, "notes", "Notes from A", "title", "Title from B"},
        {"task start on A, title on B", tasks, "start", "800090000", "title", "Title from B"},
        {"task start removed on A, notes on B", tasks, "start", "none", "notes", "Notes from B"},
        {"task title on both", tasks, "title", "Title from A", "title", "Title from B"},
        {"area title on A, colour on B", areas, "title", "Area from A", "color", "123456"},
        {"project notes on A, title on B", projects, "notes", "Notes from A", "title", "Project from B"},
        {"section colour on A, title on B", sections, "color", "ABCDEF", "title", "Section from B"},
    };
    auto a = device("deviceA");
    auto b = device("deviceB");
    a->runSync();
    b->runSync();
    ASSERT_TRUE(a->settle() && b->settle());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Kind& kind = c.kind;
        const QString id = QStringLiteral("R%1").arg(++n);
        ASSERT_TRUE(madeOnBoth(*a, *b, kind, id, c.fieldB));

        const bool same = QString::fromLatin1(c.fieldA) == QLatin1String(c.fieldB);
        kind.prepare(*a, id, c.fieldA, c.valueA)();
        if (same) {
            // The later write is B's only once A's has reached the server: the two sends race otherwise.
            ASSERT_TRUE(await(a->device->store->flush()));
            ASSERT_TRUE(settled(*a, *b, [&] {
                return kind.readCloud(cloudCopy(*a->device, kind.collection, id), code, c.fieldA) == c.valueA;
            }));
        }
        kind.prepare(*b, id, c.fieldB, c.valueB)();
        ASSERT_TRUE(await(a->device->store->flush()));
        ASSERT_TRUE(await(b->device->store->flush()));

        const QString wantA = same ? c.valueB : c.valueA;
        auto holdsBoth = [&](SyncedDevice& d) {
            return kind.read(d, id, c.fieldA) == wantA && kind.read(d, id, c.fieldB) == c.valueB;
        };
        EXPECT_TRUE(settled(*a, *b, [&] { return holdsBoth(*a) && holdsBoth(*b); }))
            << "A: " << kind.read(*a, id, c.fieldA).toStdString() << " / " << kind.read(*a, id, c.fieldB).toStdString()
            << "; B: " << kind.read(*b, id, c.fieldA).toStdString() << " / "
            << kind.read(*b, id, c.fieldB).toStdString();
        const cloud::FieldMap stored = cloudCopy(*a->device, kind.collection, id);
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(kind.readCloud(stored, code, c.fieldA).toStdString(), wantA.toStdString());
        EXPECT_EQ(kind.readCloud(stored, code, c.fieldB).toStdString(), c.valueB);
        EXPECT_NE(textOf(stored, "title"), kind.read(*a, id, "title")) << "the title stays encrypted";
    }
}

// B reads its copy of a record, A's edit of another field reaches B's store,
// and only then does B save its change of that copy (an editor's read and
// write are two jobs of the store; a drop holds its copy longer). A's field
// is not sent back: both devices and the cloud keep both edits.
TEST_F(ConcurrentEdits, aSaveOfACopyReadBeforeAnotherDevicesEditKeepsThatEdit)
{
    const Case cases[] = {
        {"task title on A, notes on B", tasks, "title", "Title from A", "notes", "Notes from B"},
        {"task start on A, title on B", tasks, "start", "800090000", "title", "Title from B"},
        {"area colour on A, title on B", areas, "color", "123456", "title", "Area from B"},
        {"project title on A, notes on B", projects, "title", "Project from A", "notes", "Notes from B"},
        {"section colour on A, title on B", sections, "color", "ABCDEF", "title", "Section from B"},
    };
    auto a = device("deviceA");
    auto b = device("deviceB");
    a->runSync();
    b->runSync();
    ASSERT_TRUE(a->settle() && b->settle());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Kind& kind = c.kind;
        const QString id = QStringLiteral("S%1").arg(++n);
        ASSERT_TRUE(madeOnBoth(*a, *b, kind, id, c.fieldB));

        const Save laterOnB = kind.prepare(*b, id, c.fieldB, c.valueB);
        kind.prepare(*a, id, c.fieldA, c.valueA)();
        ASSERT_TRUE(await(a->device->store->flush()));
        ASSERT_TRUE(settled(*a, *b, [&] { return kind.read(*b, id, c.fieldA) == c.valueA; }))
            << "A's edit reaches B's store before B saves";
        laterOnB();
        ASSERT_TRUE(await(b->device->store->flush()));

        auto holdsBoth = [&](SyncedDevice& d) {
            return kind.read(d, id, c.fieldA) == c.valueA && kind.read(d, id, c.fieldB) == c.valueB;
        };
        EXPECT_TRUE(holdsBoth(*b)) << "B: " << kind.read(*b, id, c.fieldA).toStdString();
        EXPECT_TRUE(settled(*a, *b, [&] { return holdsBoth(*a) && holdsBoth(*b); }))
            << "A: " << kind.read(*a, id, c.fieldA).toStdString() << " / " << kind.read(*a, id, c.fieldB).toStdString()
            << "; B: " << kind.read(*b, id, c.fieldA).toStdString() << " / "
            << kind.read(*b, id, c.fieldB).toStdString();
        const cloud::FieldMap stored = cloudCopy(*a->device, kind.collection, id);
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(kind.readCloud(stored, code, c.fieldA).toStdString(), c.valueA);
        EXPECT_EQ(kind.readCloud(stored, code, c.fieldB).toStdString(), c.valueB);
    }
}

// A change from the cloud that reaches a device while its own edit of the same
// task still waits to be sent: the device takes the other fields and keeps its
// own, by the listener and by the pull alike; once sent, both devices agree.
TEST_F(ConcurrentEdits, aChangeFromTheCloudKeepsTheFieldsOfALocalEditStillWaiting)
{
    for (const bool byPull : {false, true}) {
        SCOPED_TRACE(byPull ? "pull" : "listener");
        const QString id = byPull ? QStringLiteral("pulled") : QStringLiteral("listened");
        cloud::CloudConfig slow = emulator.config();
        slow.retryFirst = std::chrono::minutes(10); // the waiting write goes when the test asks
        slow.retryLast = std::chrono::minutes(10);
        auto a = bare(QStringLiteral("A-") + id, slow);
        auto b = bare(QStringLiteral("B-") + id, emulator.config());
        await(a->taskDB().addTask(id, task(id, "Title", "Notes"), "inbox", false));
        ASSERT_TRUE(await(a->store->flush()));
        auto copyOn = [&id](Device& d) { return await(d.database->fetchTask(id)).value_or(TaskDo()); };
        await(b->tasks->syncTasks());
        ASSERT_EQ(copyOn(*b).id, id);

        emulator.stop();
        TaskDo mine = copyOn(*a);
        mine.title = "Title from A";
        await(a->taskDB().updateTask(mine));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !a->store->isSending(); }, 10000));
        ASSERT_TRUE(emulator.start());

        TaskDo theirs = copyOn(*b);
        theirs.notes = "Notes from B";
        await(b->taskDB().updateTask(theirs));
        ASSERT_TRUE(await(b->store->flush()));
        EXPECT_EQ(await(a->store->pendingCount()), 1) << "A's edit still waits";

        if (byPull)
            await(a->tasks->syncTasks());
        else
            await(a->tasks->addListener()); // its first poll reads the cloud
        ASSERT_TRUE(TestSupport::waitUntil([&] { return copyOn(*a).notes == "Notes from B"; }, 10000));
        EXPECT_EQ(copyOn(*a).title, "Title from A");

        ASSERT_TRUE(await(a->store->flush()));
        await(b->tasks->syncTasks());
        EXPECT_EQ(copyOn(*b).title, "Title from A");
        EXPECT_EQ(copyOn(*b).notes, "Notes from B");
        a->tasks->removeListener();
    }
}

// A check-off waits for the cloud (the cloud is away); meanwhile a copy of the
// pet and user records from before it arrives, as a listener's poll or the
// start's pull read it before the check-off was stored. The check-off's coin
// and count stay, here, in the shared values and, once sent, in the cloud.
TEST_F(ConcurrentEdits, aCloudCopyFromBeforeAWaitingCheckOffDoesNotTakeItsCoinAndCountBack)
{
    auto a = device("deviceA");
    if (await(a->db()->fetchUsers()).isEmpty())
        await(a->data.userDB.saveUserInfo(Build::user("alice")));
    a->runSync();
    ASSERT_TRUE(a->settle());
    SharedKey::userInfo().set(await(a->data.userDB.fetchUserInfo()));
    await(a->data.taskDB.addTask("T", task("T", "Water the plants"), "inbox", false));
    ASSERT_TRUE(await(a->device->store->flush()));
    const PetStore pet = await(a->data.petDB.fetchPetStore(false));
    const UserInfo user = await(a->data.userDB.fetchUserInfo());

    emulator.stop();
    auto toggling = a->data.taskDB.toggleTaskCompletion("T");
    arch::testClock()->advance(std::chrono::seconds(1));
    await(std::move(toggling), 30000);
    const qint64 coins = pet.userCoins + 1;
    const qint64 count = user.completedTasks.value_or(0) + 1;
    ASSERT_EQ(await(a->db()->fetchPetStores()).first().userCoins, coins);

    await(a->data.petDB.savePetStoreFromCloud(pet));
    UserInfo copy = user;
    copy.recoveryCode.reset();
    await(a->data.userDB.saveUserInfoFromCloud(copy));
    EXPECT_EQ(await(a->db()->fetchPetStores()).first().userCoins, coins);
    EXPECT_EQ(await(a->db()->fetchUsers()).first().completedTasks.value_or(0), count);
    EXPECT_EQ(SharedKey::petStore().value().userCoins, coins);
    EXPECT_EQ(SharedKey::userInfo().value().completedTasks.value_or(0), count);

    ASSERT_TRUE(emulator.start());
    // A send under way as the cloud came back may still fail: what waits goes with a later one.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        a->device->store->resume();
        return await(a->device->store->flush(), 30000);
    }, 60000));
    const std::optional<PetStore> cloudPet = await(a->device->pets->fetchPetStore(), 30000);
    ASSERT_TRUE(cloudPet);
    EXPECT_EQ(cloudPet->userCoins, coins);
    const FetchedUserInfo cloudUser = await(a->device->users->fetchUserInfo(), 30000);
    ASSERT_TRUE(cloudUser.userInfo);
    EXPECT_EQ(cloudUser.userInfo->completedTasks.value_or(0), count);
}

// Bytes between the program and the emulator, passed through as they come;
// the reply to the next request that names `held` is kept back until released.
class HoldingProxy : public QObject {
public:
    explicit HoldingProxy(quint16 serverPort) : m_serverPort(serverPort)
    {
        m_listener.listen(QHostAddress::LocalHost, 0);
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_listener.nextPendingConnection())
                pipe(client);
        });
    }
    // The sockets go first, quietly: their last signals would reach a half-gone proxy.
    ~HoldingProxy() override
    {
        const QList<QTcpSocket*> sockets = findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly);
        for (QTcpSocket* socket : sockets)
            socket->disconnect();
        qDeleteAll(sockets);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_listener.serverPort()); }
    void holdNext(const QByteArray& held) { m_held = held; }
    // The held reply has come from the emulator and waits here.
    bool holding() const { return m_holding && !m_kept.isEmpty(); }
    void release()
    {
        m_holding = false;
        if (auto* client = qobject_cast<QTcpSocket*>(m_keptFor.data()))
            client->write(std::exchange(m_kept, {}));
    }

private:
    void pipe(QTcpSocket* client)
    {
        client->setParent(this);
        auto* server = new QTcpSocket(this);
        server->connectToHost(QHostAddress::LocalHost, m_serverPort);
        auto holdsThis = std::make_shared<bool>(false);
        connect(client, &QTcpSocket::readyRead, this, [this, client, server, holdsThis] {
            const QByteArray bytes = client->readAll();
            if (!m_held.isEmpty() && bytes.contains(m_held)) {
                m_held.clear();
                m_holding = true;
                m_keptFor = client;
                *holdsThis = true;
            }
            server->write(bytes);
        });
        connect(server, &QTcpSocket::readyRead, this, [this, client, server, holdsThis] {
            const QByteArray bytes = server->readAll();
            if (*holdsThis && m_holding)
                m_kept += bytes;
            else
                client->write(bytes);
        });
        connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
        // Compared as objects: the socket may be part-way through its destruction.
        const QObject* const key = client;
        connect(server, &QTcpSocket::disconnected, client, [this, client, key] {
            if (key != m_keptFor.data() || !m_holding)
                client->disconnectFromHost();
        });
    }

    QTcpServer m_listener;
    quint16 m_serverPort;
    QByteArray m_held;
    bool m_holding = false;
    QPointer<QObject> m_keptFor;
    QByteArray m_kept;
};

// A read leaves for the server before our edit does and is answered with the
// old document, but its reply is handled only after the server took our edit
// and said so: by then the edit waits no more. What the read gives still holds
// the edit, so no listener or pull stores the old value over it.
TEST_F(ConcurrentEdits, aReadAnsweredBeforeOurEditButHandledAfterItsAcknowledgementHoldsTheEdit)
{
    cloud::CloudConfig config = emulator.config();
    HoldingProxy proxy(QUrl(config.baseUrl).port());
    config.baseUrl = proxy.url();
    auto a = std::make_unique<SyncedDevice>(bare("deviceA", config));
    await(a->data.taskDB.addTask("T", task("T", "Before"), "inbox", false));
    ASSERT_TRUE(await(a->device->store->flush()));

    proxy.holdNext(":runQuery");
    std::optional<cloud::QuerySnapshot> read;
    cloud::Query mine;
    mine.collection = QStringLiteral("tasks");
    mine.filters.append(cloud::Query::Filter{QStringLiteral("userID"), cloud::FieldValue::fromText(QStringLiteral("alice"))});
    // Named: the coroutine refers to the lambda's captures until it ends.
    auto readAll = [&]() -> QCoro::Task<> { read = co_await a->device->store->getDocuments(mine); };
    auto reading = readAll();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return proxy.holding(); }, 10000));

    TaskDo edited = *await(a->db()->fetchTask("T"));
    const TaskDo base = edited;
    edited.title = QStringLiteral("After");
    await(a->data.taskDB.updateTask(edited, base));
    ASSERT_TRUE(await(a->device->store->flush()));
    EXPECT_EQ(tasks.readCloud(cloudCopy(*a->device, "tasks", "T"), code, "title").toStdString(), "After");

    proxy.release();
    await(std::move(reading), 10000);
    ASSERT_TRUE(read);
    QString title;
    for (const cloud::Document& document : read->documents)
        if (document.id == QStringLiteral("T"))
            title = tasks.readCloud(document.fields, code, "title");
    EXPECT_EQ(title.toStdString(), "After");
}

// Keystrokes of one task typed offline wait as one write of the task, and a
// new change leaves a failed write's retry where it was: no send is started
// for it, and no attempt counted.
TEST_F(ConcurrentEdits, offlineEditsOfOneDocumentWaitAsOneWriteAndLeaveTheBackOffAlone)
{
    cloud::CloudConfig config = emulator.config();
    config.retryFirst = std::chrono::minutes(10); // a retry comes only when the test asks
    config.retryLast = std::chrono::minutes(10);
    auto app = std::make_unique<SyncedDevice>(bare("offline", config));
    cloud::DocumentStore& store = *app->device->store;
    emulator.stop();

    await(app->data.taskDB.addTask("other", task("other", "Other"), "inbox", false));
    auto attemptsOf = [&](const QString& id) {
        for (const cloud::OutboxEntry& entry : await(store.outbox()->entries()))
            if (entry.documentID == id)
                return entry.attempts;
        return -1;
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !store.isSending() && attemptsOf("other") == 1; }, 10000));

    await(app->data.taskDB.addTask("T", task("T", "", ""), "inbox", false));
    EXPECT_FALSE(store.isSending()) << "a new write waits for the retry";
    const QString title = QStringLiteral("Buy cheese!!");
    const QString notes = QStringLiteral("The blue one..");
    for (const auto& [field, text] : {std::pair{"title", title}, std::pair{"notes", notes}}) {
        for (qsizetype typed = 1; typed <= text.size(); ++typed) {
            TaskDo copy = *await(app->db()->fetchTask("T"));
            setTaskField(copy, field, text.left(typed));
            await(app->data.taskDB.updateTask(copy));
            EXPECT_FALSE(store.isSending()) << field << " " << typed;
        }
    }
    EXPECT_EQ(await(store.pendingCount()), 2) << "one write of each task";
    EXPECT_EQ(attemptsOf("other"), 1) << "no send was tried for the edits";

    ASSERT_TRUE(emulator.start());
    store.resume();
    ASSERT_TRUE(await(store.flush()));
    const cloud::FieldMap stored = cloudCopy(*app->device, "tasks", "T");
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(tasks.readCloud(stored, code, "title").toStdString(), title.toStdString());
    EXPECT_EQ(tasks.readCloud(stored, code, "notes").toStdString(), notes.toStdString());
    EXPECT_EQ(tasks.readCloud(stored, code, "priority").toStdString(), "2") << "created whole";
}

// The network keeps a write's copy past the client's time limit, or loses the
// answer after the server took it: the client sends again, then a newer edit.
// The copy that comes late is refused and the newest title stays; the
// check-off whose answer was lost pays its coin and count once.
TEST_F(ConcurrentEdits, aCopyOfAWriteThatComesLateReplacesNothingNewerAndCountsOnce)
{
    using TestSupport::Fault;
    using TestSupport::FaultRule;
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        Fault fault;
    };
    const Case cases[] = {
        {"held past the time limit, then delivered", Fault::hold(4000ms, 4500ms)},
        {"taken, the answer lost", Fault::dropAfterAnswer()},
        {"taken, the answer cut short", Fault::cutBody()},
    };
    TestSupport::FaultProxy proxy("127.0.0.1", emulator.port);
    ASSERT_TRUE(proxy.start());
    cloud::CloudConfig config = emulator.config();
    config.baseUrl = proxy.baseUrl();
    config.requestTimeout = 3000ms;
    auto a = std::make_unique<SyncedDevice>(bare("deviceA", config));
    auto reader = bare("reader", emulator.config());
    await(a->data.userDB.saveUserInfo(Build::user("alice")));
    a->runSync();
    ASSERT_TRUE(a->settle());
    auto sent = [&] {
        return TestSupport::waitUntil([&] {
            a->device->store->resume();
            return await(a->device->store->flush(), 30000) && proxy.inFlight() == 0;
        }, 30000);
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = QStringLiteral("T%1").arg(++round);
        await(a->data.taskDB.addTask(id, task(id, "Title", "Notes"), "inbox", false));
        ASSERT_TRUE(sent());

        proxy.setRules({FaultRule::always(c.fault).onPath("/tasks/" + id.toStdString()).only(1)});
        for (const char* title : {"First", "Second"}) {
            TaskDo edited = *await(a->db()->fetchTask(id));
            const TaskDo base = edited;
            edited.title = QString::fromLatin1(title);
            await(a->data.taskDB.updateTask(edited, base));
            ASSERT_TRUE(sent()) << title;
        }
        EXPECT_EQ(tasks.readCloud(cloudCopy(*reader, "tasks", id), code, "title").toStdString(), "Second");

        const qint64 coins = await(a->device->pets->fetchPetStore())->userCoins;
        const qint64 count = await(a->device->users->fetchUserInfo()).userInfo->completedTasks.value_or(0);
        proxy.setRules({FaultRule::always(c.fault).onPath(":commit").only(1)});
        auto toggling = a->data.taskDB.toggleTaskCompletion(id);
        arch::testClock()->advance(std::chrono::seconds(1));
        await(std::move(toggling), 30000);
        ASSERT_TRUE(sent());
        EXPECT_EQ(await(reader->pets->fetchPetStore())->userCoins, coins + 1);
        EXPECT_EQ(await(reader->users->fetchUserInfo()).userInfo->completedTasks.value_or(0), count + 1);
        EXPECT_TRUE(TaskDocument::decode(cloudCopy(*reader, "tasks", id)).done);
    }
    const TestSupport::FaultProxy::Counts counts = proxy.counts();
    EXPECT_EQ(counts.held, 2);
    EXPECT_EQ(counts.droppedAfter, 2);
    EXPECT_EQ(counts.cut, 2);
}

} // namespace

// A check-off whose send failed on the way, and its undo made before the
// retry: both wait together, the first perhaps taken. Whatever the server
// took, the coins and the count end where they began and the task is open,
// here and in the cloud.
TEST_F(ConcurrentEdits, aCheckOffAndItsUndoWaitingTogetherCountNothingWhateverTheFirstSendDid)
{
    using TestSupport::Fault;
    using TestSupport::FaultRule;
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        Fault first;                // the check-off's send
        std::optional<Fault> again; // the send of both, when it fails too
    };
    const Case cases[] = {
        // A connection closed before any answer is not used here: Qt sends
        // the request again by itself, so nothing waits.
        {"the first send refused for now", Fault::answer(503), std::nullopt},
        {"the first send taken, its answer cut short", Fault::cutBody(), std::nullopt},
        {"the first send held past the time limit and taken late", Fault::hold(4000ms, 4500ms), std::nullopt},
        {"the first refused, then both taken and the answer cut short", Fault::answer(503), Fault::cutBody()},
        {"the first taken, then both taken and the answer cut short", Fault::cutBody(), Fault::cutBody()},
    };
    TestSupport::FaultProxy proxy("127.0.0.1", emulator.port);
    ASSERT_TRUE(proxy.start());
    cloud::CloudConfig config = emulator.config();
    config.baseUrl = proxy.baseUrl();
    config.requestTimeout = 3000ms;
    config.retryFirst = std::chrono::minutes(10); // a retry comes only when the test asks
    config.retryLast = std::chrono::minutes(10);
    auto a = std::make_unique<SyncedDevice>(bare("deviceA", config));
    auto reader = bare("reader", emulator.config());
    await(a->data.userDB.saveUserInfo(Build::user("alice")));
    a->runSync();
    ASSERT_TRUE(a->settle());
    SharedKey::userInfo().set(await(a->data.userDB.fetchUserInfo()));
    cloud::DocumentStore& store = *a->device->store;
    const auto sent = [&] {
        return TestSupport::waitUntil([&] {
            store.resume();
            return await(store.flush(), 30000) && proxy.inFlight() == 0;
        }, 60000);
    };
    const auto toggle = [&](const QString& id) {
        auto toggling = a->data.taskDB.toggleTaskCompletion(id);
        arch::testClock()->advance(std::chrono::seconds(1));
        await(std::move(toggling), 30000);
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = QStringLiteral("C%1").arg(++round);
        await(a->data.taskDB.addTask(id, task(id, "Water the plants"), "inbox", false));
        ASSERT_TRUE(sent());
        const qint64 coins = await(reader->pets->fetchPetStore())->userCoins;
        const qint64 count = await(reader->users->fetchUserInfo()).userInfo->completedTasks.value_or(0);
        ASSERT_EQ(await(a->data.petDB.fetchPetStore(false)).userCoins, coins);

        proxy.setRules({FaultRule::always(c.first).onPath(":commit").only(1)});
        toggle(id);
        // The send failed (a held copy still reaches the server) and waits for its retry.
        const auto failed = [&] {
            for (const cloud::OutboxEntry& entry : await(store.outbox()->entries()))
                if (entry.attempts > 0)
                    return true;
            return false;
        };
        ASSERT_TRUE(TestSupport::waitUntil([&] { return failed() && proxy.inFlight() == 0 && !store.isSending(); }, 30000))
            << "requests " << proxy.counts().requests << " dropped " << proxy.counts().droppedBefore << " pending "
            << await(store.pendingCount());
        toggle(id);
        EXPECT_FALSE(await(a->db()->fetchTask(id))->done);
        if (c.again)
            proxy.setRules({FaultRule::always(*c.again).onPath(":commit").only(1)});
        else
            proxy.clearRules();
        ASSERT_TRUE(sent());

        EXPECT_FALSE(TaskDocument::decode(cloudCopy(*reader, "tasks", id)).done);
        EXPECT_EQ(await(reader->pets->fetchPetStore())->userCoins, coins);
        EXPECT_EQ(await(reader->users->fetchUserInfo()).userInfo->completedTasks.value_or(0), count);
        EXPECT_EQ(await(a->data.petDB.fetchPetStore(false)).userCoins, coins);
        EXPECT_EQ(await(a->data.userDB.fetchUserInfo()).completedTasks.value_or(0), count);
    }
}
