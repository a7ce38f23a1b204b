// Two devices of one account, each in a process of its own with its store
// file and an open task editor on the same task: one types a new title while
// the other types new notes. Each device's shared values are its own, as on
// two computers, so what an editor shows came through its own device's store.
#include "CloudTestSupport.h"

#include "Components/Editor/EditorTextField.h"
#include "Data/Cloud/TaskDocument.h"
#include "Models/SharedKeys.h"
#include "Support/FaultProxy.h"
#include "Support/RecordingNotificationCenter.h"
#include "Tasks/Editor/EditTaskView.h"
#include "Tasks/Editor/TaskSaveQueue.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>

using namespace CloudTest;
using F = TaskEditorFeature;
using TestSupport::Fault;
using TestSupport::FaultRule;

namespace {

const QString code = QStringLiteral("recovery-code-of-alice");

// One device with its editor open on the task.
struct EditingDevice {
    std::unique_ptr<SyncedDevice> device;
    std::unique_ptr<arch::Store<F>> store;
    std::unique_ptr<EditTaskView> view;
    QString taskID;

    EditingDevice(std::unique_ptr<Device> made, QString id)
        : device(std::make_unique<SyncedDevice>(std::move(made))), taskID(std::move(id))
    {
    }
    ~EditingDevice()
    {
        view.reset();
        store.reset();
        TestSupport::waitUntil([&] { return TaskSaveQueue::shared().waiting(taskID) == 0; }, 5000);
    }

    std::optional<TaskDo> stored() { return await(device->db()->fetchTask(taskID)); }

    bool open()
    {
        const std::optional<TaskDo> task = stored();
        if (!task)
            return false;
        const Date now = arch::dependency<arch::DateProvider>()();
        DataManager data = device->data;
        store = std::make_unique<arch::Store<F>>(
            F::State(now, std::nullopt, taskID, false, std::nullopt, QString(), now, *task),
            [data](arch::DependencyValues& d) { d.set<SwiftDataProvider>(data); });
        view = std::make_unique<EditTaskView>(*store);
        view->resize(760, 620);
        view->show();
        view->activateWindow();
        return QTest::qWaitForWindowActive(view.get());
    }

    // Clicks into the field at the end of its text and types there.
    static void typeInto(EditorTextField* field, const QString& text)
    {
        QPlainTextEdit* input = field->input();
        QTest::mouseClick(input->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
        input->moveCursor(QTextCursor::End);
        QTest::keyClicks(input, text);
    }

    // Sends what waits and reads the cloud until `holds`.
    bool syncUntil(const std::function<bool()>& holds, int timeoutMs = 60000)
    {
        return TestSupport::waitUntil([&] {
            await(device->device->store->flush());
            device->device->store->resume();
            device->settle();
            return holds();
        }, timeoutMs);
    }
    std::string said()
    {
        const std::optional<TaskDo> task = stored();
        std::string text = task ? ("stored \"" + task->title.toStdString() + "\" / \"" + task->notes.toStdString() + "\"")
                                : std::string("nothing stored");
        if (const std::optional<cloud::Document> document = await(device->device->store->getDocument("tasks", taskID))) {
            TaskDo inCloud = TaskDocument::decode(document->fields);
            inCloud.decrypt(code);
            text += "; cloud \"" + inCloud.title.toStdString() + "\" / \"" + inCloud.notes.toStdString() + "\" at "
                + document->updateTime.toStdString();
        }
        return text;
    }
    bool holds(const QString& title, const QString& notes)
    {
        const std::optional<TaskDo> task = stored();
        return task && task->title == title && task->notes == notes;
    }
    // The fields follow the stored task once the editor has heard of it.
    bool showsSoon(const QString& title, const QString& notes) const
    {
        return TestSupport::waitUntil([&] { return shows(title, notes); }, 10000);
    }
    bool shows(const QString& title, const QString& notes) const
    {
        return view->titleField()->text() == title && view->notesField()->text() == notes;
    }
};

std::unique_ptr<Device> signedIn(const QString& file, cloud::CloudConfig config, const QString& token)
{
    auto made = std::make_unique<Device>(file, std::move(config));
    made->signInAs("alice", token, code);
    return made;
}

// A file in the folder both processes see marks a step as done.
void mark(const QString& folder, const QString& step)
{
    QFile file(folder + u'/' + step);
    if (!file.open(QIODevice::WriteOnly))
        ADD_FAILURE() << "cannot mark " << step.toStdString();
}
bool marked(const QString& folder, const QString& step, int timeoutMs = 30000)
{
    return TestSupport::waitUntil([&] { return QFile::exists(folder + u'/' + step); }, timeoutMs);
}

#ifdef VELBIN_CLOUD_EMULATOR

class TwoDeviceEditors : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    EmulatorProcess emulator{TestSupport::testRoot() + QStringLiteral("/cloud.sqlite")};
    QString token = emulator.account("alice");

    void SetUp() override
    {
        ASSERT_TRUE(emulator.start());
        SharedKey::cloudSync().set(true);
    }
};

// The old editor saved its title and notes together on every keystroke, and
// kept showing a field as it was opened: the first save after the other
// device's edit arrived wrote the old value back over it. The network between
// a device and the cloud slows one device's writes, so that the two devices'
// saves cross: each is then based on a version the other already replaced.
TEST_F(TwoDeviceEditors, aTitleTypedOnOneDeviceAndNotesOnTheOtherAreBothKept)
{
    struct Case {
        const char* name;
        bool slowA;
        bool slowB;
    };
    const Case cases[] = {
        {"both on time", false, false},
        {"A's writes slow", true, false},
        {"B's writes slow", false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("T%1").arg(++n);
        const QString root = TestSupport::testRoot() + QStringLiteral("/case%1").arg(n);
        const QString folder = root + QStringLiteral("/steps");
        QDir().mkpath(folder);
        // A write of the task waits before it goes on; reads pass.
        const auto slowing = [](TestSupport::FaultProxy& proxy, bool slow) {
            const Fault wait = Fault::delay(std::chrono::milliseconds(400), std::chrono::milliseconds(1200));
            if (slow)
                proxy.setRules({FaultRule::always(wait).onMethod("PATCH"), FaultRule::always(wait).onPath(":commit")});
        };
        TestSupport::FaultProxy proxyA("127.0.0.1", emulator.port);
        TestSupport::FaultProxy proxyB("127.0.0.1", emulator.port);
        ASSERT_TRUE(proxyA.start() && proxyB.start());
        cloud::CloudConfig configA = emulator.config();
        configA.baseUrl = proxyA.baseUrl();
        EditingDevice a(signedIn(root + QStringLiteral("/deviceA.sqlite"), configA, token), id);
        a.device->runSync();
        await(a.device->data.taskDB.addTask(id, task(id, "Title", "Notes"), "inbox", false));
        ASSERT_TRUE(await(a.device->device->store->flush()));

        QProcess b;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELBIN_EDITOR_DEVICE_STEPS"), folder);
        environment.insert(QStringLiteral("VELBIN_EDITOR_DEVICE_URL"), proxyB.baseUrl());
        environment.insert(QStringLiteral("VELBIN_EDITOR_DEVICE_PROJECT"), emulator.config().projectID);
        environment.insert(QStringLiteral("VELBIN_EDITOR_DEVICE_TOKEN"), token);
        environment.insert(QStringLiteral("VELBIN_EDITOR_DEVICE_STORE"), root + QStringLiteral("/deviceB.sqlite"));
        environment.insert(QStringLiteral("VELBIN_EDITOR_DEVICE_TASK"), id);
        b.setProcessEnvironment(environment);
        b.setProcessChannelMode(QProcess::ForwardedChannels);
        b.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TwoDeviceEditorsWorker.deviceB")});
        const auto ended = [&] { return b.state() == QProcess::NotRunning; };

        ASSERT_TRUE(a.open());
        ASSERT_TRUE(marked(folder, "B opened")) << "device B opened its editor";
        slowing(proxyA, c.slowA);
        slowing(proxyB, c.slowB);
        EditingDevice::typeInto(a.view->titleField(), " by A");
        mark(folder, "A typed"); // B types its notes now
        EXPECT_TRUE(a.syncUntil([&] { return a.holds("Title by A", "Notes by B"); })) << "B's notes reached A: " << a.said();
        EXPECT_TRUE(a.showsSoon("Title by A", "Notes by B")) << "the notes A is not typing in follow";
        // Neither types on before the other has seen both edits: it would miss them.
        mark(folder, "A saw");
        ASSERT_TRUE(marked(folder, "B saw", 90000));

        // Typed after the other device's edit arrived: the save writes the title alone.
        EditingDevice::typeInto(a.view->titleField(), "!");
        EXPECT_TRUE(a.syncUntil([&] { return a.holds("Title by A!", "Notes by B!"); }, 60000));
        EXPECT_TRUE(a.showsSoon("Title by A!", "Notes by B!"));
        mark(folder, "A done");

        ASSERT_TRUE(TestSupport::waitUntil(ended, 60000));
        EXPECT_EQ(b.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(b.exitCode(), 0) << "device B kept both edits";

        proxyA.clearRules();
        const std::optional<cloud::Document> document = await(a.device->device->store->getDocument("tasks", id));
        ASSERT_TRUE(document);
        TaskDo inCloud = TaskDocument::decode(document->fields);
        inCloud.decrypt(code);
        EXPECT_EQ(inCloud.title, "Title by A!");
        EXPECT_EQ(inCloud.notes, "Notes by B!");
    }
}

#endif

// Device B of the test above, started by it.
TEST(TwoDeviceEditorsWorker, deviceB)
{
    const QString folder = qEnvironmentVariable("VELBIN_EDITOR_DEVICE_STEPS");
    if (folder.isEmpty())
        GTEST_SKIP() << "the second device of the two-editor test, started by it";
    TestSupport::RecordingNotifications notifications;
    SharedKey::cloudSync().set(true);
    cloud::CloudConfig config;
    config.baseUrl = qEnvironmentVariable("VELBIN_EDITOR_DEVICE_URL");
    config.projectID = qEnvironmentVariable("VELBIN_EDITOR_DEVICE_PROJECT");
    config.pollInterval = std::chrono::minutes(10);
    config.requestTimeout = std::chrono::milliseconds(5000);
    config.retryFirst = std::chrono::milliseconds(20);
    config.retryLast = std::chrono::milliseconds(200);
    EditingDevice b(signedIn(qEnvironmentVariable("VELBIN_EDITOR_DEVICE_STORE"), config,
                             qEnvironmentVariable("VELBIN_EDITOR_DEVICE_TOKEN")),
                    qEnvironmentVariable("VELBIN_EDITOR_DEVICE_TASK"));
    b.device->runSync();
    ASSERT_TRUE(b.stored()) << "the pull brought the task";
    ASSERT_TRUE(b.open());
    mark(folder, "B opened");

    ASSERT_TRUE(marked(folder, "A typed"));
    EditingDevice::typeInto(b.view->notesField(), " by B");
    EXPECT_TRUE(b.syncUntil([&] { return b.holds("Title by A", "Notes by B"); })) << "A's title reached B: " << b.said();
    EXPECT_TRUE(b.showsSoon("Title by A", "Notes by B")) << "the title B is not typing in follows";
    mark(folder, "B saw");
    ASSERT_TRUE(marked(folder, "A saw", 90000));

    EditingDevice::typeInto(b.view->notesField(), "!");
    EXPECT_TRUE(b.syncUntil([&] { return b.holds("Title by A!", "Notes by B!"); }, 60000));
    EXPECT_TRUE(b.showsSoon("Title by A!", "Notes by B!"));
    // Until A has what B sent.
    EXPECT_TRUE(b.syncUntil([&] { return QFile::exists(folder + QStringLiteral("/A done")); }, 60000));
}

} // namespace
