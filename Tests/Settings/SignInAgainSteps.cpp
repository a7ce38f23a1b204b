/*
 * Seeds an account through the fixture's own clients, opens the app over the same wiring and
 * checks the result in two places: the visible widgets and the store file. earlierSession signs in
 * on the shared account client, so a start after it comes up with that account.
 * expectTheAccountsData needs the main window open, while storedRecords needs only the file.
 */
#include "SignInAgainFixture.h"

// The fixture's steps: an earlier session, the app's start and what the pages show.

namespace SignInAgain {

void SignInAgainTest::earlierSession()
{
    // The scope lasts to the end of the function, so all the saves below run with the fixture's
    // dependencies.
    arch::DependencyScope scope(arch::derivedDependencies(wiring));
    ASSERT_TRUE(awaitTask(auth->createAccount(email, password)));
    const QString uid = auth->authState->user().id;
    const KeychainHelper keychain(keychainStore);
    // Onboarding is not run here, so the password and the code are put into the keychain by hand,
    // under the id that createAccount has just given. A later log-in can then find the code
    // without asking for it.
    awaitTask(keychain.save(password, uid));
    awaitTask(keychain.saveRecoveryCode(code, uid));
    UserInfo user(QMap<QString, bool>{}, 0, email, true, uid, Date::now(), QStringLiteral("Ada"), code,
                  QStringLiteral("Ada"));
    awaitTask(data->userDB.saveUserInfo(user));
    Area home(Area::Arguments{.id = QStringLiteral("A1"), .index = 1, .isExpanded = true, .title = QStringLiteral("Home")});
    awaitTask(data->areaDB.addArea(home));
    Project garden(Project::Arguments{.areaID = QStringLiteral("A1"), .id = QStringLiteral("P1"), .index = 0,
                                      .title = QStringLiteral("Garden")});
    awaitTask(data->projectDB.addProject(garden));
    TaskDo::Arguments water;
    water.id = QStringLiteral("T1");
    water.title = QStringLiteral("Water the plants");
    water.projectID = water.sectionID = Project::inboxID;
    awaitTask(data->taskDB.addTask(water.id, TaskDo(water), Project::inboxID, false));
    // The count below reads the emulator's database, so the uploads have to be through first.
    ASSERT_TRUE(awaitTask(documents->flush()));
    // Three documents are expected: area A1, project P1 and task T1. The user's record is in the
    // users collection and is not counted.
    ASSERT_EQ(emulator.database()
                  .query(QStringLiteral("SELECT COUNT(*) FROM documents WHERE owner = ? AND collection IN "
                                        "('areas', 'projects', 'tasks')"),
                         {uid})[0][0]
                  .toInt(),
              3);
}

void SignInAgainTest::start()
{
    store.emplace(AppFeature::State{}, wiring);
    app = std::make_unique<VelbinApp>(*store);
    app->openMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(content()->window()));
}

void SignInAgainTest::expectTheAccountsData()
{
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return showsColumns() && shown<SidebarButton>(content(), QStringLiteral("Garden"))
            && shown(content(), QStringLiteral("Home"));
    }, 20000)) << "the sidebar shows the area and its project: " << shownNames().join(", ").toStdString();
    // The third page button leads to the inbox, which the next wait confirms by the project's id.
    click(content()->dockedSidebar()->pageButtons()[2]);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return projectPage() && projectPage()->store()->project.id == Project::inboxID; }));
    EXPECT_FALSE(projectPage()->showsNotFound());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return listedRow(projectPage(), QStringLiteral("Water the plants")).first; }))
        << "the inbox lists the task";
}

QStringList SignInAgainTest::storedRecords() const
{
    ModelConfiguration configuration;
    configuration.path = ModelConfiguration::defaultStorePath();
    // A new database object on each call reads what has reached the file, not what the app's own
    // object holds in memory.
    const auto reopened = std::make_shared<ModelActorDatabase>(configuration);
    QStringList records;
    for (const Area& area : awaitTask(reopened->fetchAreas()))
        records << QStringLiteral("area ") + area.title;
    for (const Project& project : awaitTask(reopened->fetchProjects()))
        records << QStringLiteral("project ") + project.title;
    for (const TaskDo& task : awaitTask(reopened->fetchAllTasks()))
        records << QStringLiteral("task ") + task.title;
    // Sorting makes the result independent of the fetch order, so callers can compare it with a
    // fixed list.
    records.sort();
    return records;
}

} // namespace SignInAgain
