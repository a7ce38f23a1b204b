#include "LocalStoresSupport.h"

using StoreTest::wait;

namespace {

using Kind = RecordingDocuments::Call::Kind;

TaskDo placed(const QString& id, const QString& project, const QString& section)
{
    TaskDo task = Build::task(id, project);
    task.sectionID = section;
    return task;
}

// ---- sections ----

TEST_F(LocalStoresTest, sectionOperationsReachTheStoreTheSharedListAndTheCloudInTurn)
{
    const SectionDatabase& sections = manager.sectionDB;
    // The project goes straight into the store: creating a section needs its project there, and
    // takes the colour from it.
    wait(db->addProject(Build::project("P")));

    wait(sections.createSection("P"));
    ASSERT_EQ(allSections->size(), 1);
    // createSection makes the id itself, so the test has to take it from the shared list before it
    // can look for the same section in the store and the cloud.
    const ProjectSection created = allSections->toList().first();
    EXPECT_EQ(created.index, 1);
    EXPECT_EQ(created.projectID, "P");
    EXPECT_EQ(created.color, "FF0000") << "the project's colour";
    EXPECT_EQ(wait(sections.fetchSection(created.id)), created);
    EXPECT_EQ(documents->savedIDs("projectSections"), QStringList{created.id});

    // createSection quietly does nothing for both ids. addSection differs on both: it accepts the
    // inbox and throws for an unknown project, as the next test shows.
    wait(sections.createSection("inbox"));
    wait(sections.createSection("missing"));
    EXPECT_EQ(allSections->size(), 1) << "no section in a project that is not stored";

    ProjectSection renamed = created;
    renamed.title = "Renamed";
    renamed.hadChanges = false;
    wait(sections.updateSection(renamed));
    EXPECT_EQ(allSections->toList(), QList<ProjectSection>{renamed}) << "replaced in place, its own flag kept";
    // The flag differs on purpose between the two places: the list keeps the false it was given,
    // while the stored row is marked true. The raw record is fetched to see the stored flag.
    EXPECT_TRUE(wait(db->fetch<SDSchemaV1::SDProjectSection>()).first().hadChanges) << "stored as changed";

    // The result starts with an entry for the tasks outside any section, whose id is the project's
    // own, so "P" comes before the created section. That entry is not in allSections, which still
    // holds one.
    const QList<ProjectSection> ofP = wait(sections.fetchSections("P"));
    EXPECT_EQ(idsOf(ofP), (QStringList{"P", created.id}));
    EXPECT_EQ(ofP.first(), SectionDatabase::noSection("P"));
    EXPECT_EQ(ofP.first().title, "No Section");

    wait(sections.deleteSection(created.id));
    EXPECT_TRUE(allSections->isEmpty());
    EXPECT_EQ(documents->deletedIDs("projectSections"), QStringList{created.id});
    EXPECT_FALSE(wait(reopened().sectionDB.fetchSection(created.id))) << "the deletion is saved";
}

TEST_F(LocalStoresTest, anAddedSectionNeedsAStoredProjectOrTheInbox)
{
    const SectionDatabase& sections = manager.sectionDB;
    wait(sections.addSection(Build::section("S1", "inbox")));
    EXPECT_EQ(idsOf(allSections.value()), QStringList{"S1"});
    // Without the ADD_FAILURE after the call, a version that accepted the section would pass
    // silently, since the catch block would just not run.
    try {
        wait(sections.addSection(Build::section("S2", "missing")));
        ADD_FAILURE() << "accepted a section of an unknown project";
    } catch (const SectionManagerError& error) {
        EXPECT_EQ(error, SectionManagerError::invalidProjectID);
    }
    // The refusal has to come before the first write: the section must be missing from the store,
    // the list and the cloud alike.
    EXPECT_FALSE(wait(sections.fetchSection("S2")));
    EXPECT_EQ(idsOf(allSections.value()), QStringList{"S1"});
    EXPECT_EQ(documents->savedIDs("projectSections"), QStringList{"S1"});

    // A stored id is an update: one record, one entry.
    ProjectSection again = Build::section("S1", "inbox");
    again.title = "Again";
    wait(sections.addSection(again));
    EXPECT_EQ(wait(db->fetchSections()).size(), 1);
    EXPECT_EQ(allSections->toList(), QList<ProjectSection>{again});
}

// Sections that arrive from the cloud are stored with hadChanges false, whatever flag they carry
// or the old row had. Project P is never stored here, so unlike addSection this path also accepts
// a section whose project is not known.
TEST_F(LocalStoresTest, aSectionFromTheCloudIsStoredInStepAndNothingIsSent)
{
    const SectionDatabase& sections = manager.sectionDB;
    // Stored behind the back of the shared list, so the list is still empty. The save below must
    // therefore add S to the list although the store already has it.
    wait(db->addSection(Build::section("S", "P"))); // hadChanges true
    ProjectSection remote = Build::section("S", "P");
    remote.title = "Remote";
    remote.hadChanges = true;
    wait(sections.saveSectionFromCloud(remote));
    wait(sections.saveSectionFromCloud(Build::section("N", "P")));
    const auto stored = wait(db->fetch<SDSchemaV1::SDProjectSection>());
    ASSERT_EQ(stored.size(), 2);
    for (const auto& record : stored)
        EXPECT_FALSE(record.hadChanges) << record.id.toStdString();
    EXPECT_EQ(wait(sections.fetchSection("S"))->title, "Remote");
    EXPECT_EQ(idsOf(allSections.value()), (QStringList{"S", "N"}));
    // Sending a record back after receiving it would only echo the cloud's own data.
    EXPECT_TRUE(documents->calls().isEmpty());
}

// Shows the order store, shared list, cloud by failing at either end. A failed store write stops
// the other two, while a failed upload comes last and undoes neither of the first two.
TEST_F(LocalStoresTest, aFailedSectionWriteLeavesTheSharedListAndTheCloudAlone)
{
    const SectionDatabase& sections = manager.sectionDB;
    wait(sections.addSection(Build::section("S", "inbox")));
    const auto before = allSections.value();
    documents->clear();
    failOn("UPDATE", "SDProjectSection");
    ProjectSection changed = Build::section("S", "inbox");
    changed.title = "Changed";
    EXPECT_TRUE(throws([&] { wait(sections.updateSection(changed)); }));
    EXPECT_EQ(allSections.value(), before);
    EXPECT_TRUE(documents->calls().isEmpty());

    // A failing cloud keeps the local change: store and list agree.
    failOn("UPDATE", "SDProjectSection", false);
    documents->failNext("projectSections", std::make_exception_ptr(FirestoreError(FirestoreError::noRecoveryCode)));
    // The error still reaches the caller even though the local change stays, so an exception from
    // updateSection does not mean that nothing was saved.
    EXPECT_TRUE(throws([&] { wait(sections.updateSection(changed)); }));
    EXPECT_EQ(wait(sections.fetchSection("S"))->title, "Changed");
    EXPECT_EQ(allSections->toList(), QList<ProjectSection>{changed});
}

// ---- projects ----

TEST_F(LocalStoresTest, theLoadGivesTheBuiltInProjectsFirstAndRenumbersTheAreasProjects)
{
    const ProjectDatabase& projects = manager.projectDB;
    // The store holds no project yet; the three built-in ones are supplied by the load itself.
    EXPECT_EQ(idsOf(wait(projects.loadProjects())), (QStringList{"inbox", "completed", "deleted"}));
    for (const Project& p : wait(projects.loadProjects())) {
        EXPECT_TRUE(p.baseProject);
        EXPECT_EQ(p.areaID, "baseProjects");
    }

    // A stored row with a built-in id must not show up as a second inbox or take the place of the
    // real one.
    wait(db->addProject(Build::project("inbox", 0)));
    wait(db->addProject(Build::project("A", 0, "area")));
    wait(db->addProject(Build::project("B", 2, "area")));
    wait(db->addProject(Build::project("C", 5, "area")));
    wait(db->addProject(Build::project("X", 9, "other")));
    // Renumbering covers the areas listed here, so "area" is included and "other" is left out on
    // purpose.
    allAreas.set(arch::IdentifiedArray<Area>{AreaDatabase::noArea(), Build::area("area", 1)});

    const auto loaded = wait(projects.loadProjects());
    EXPECT_EQ(idsOf(loaded), (QStringList{"inbox", "completed", "deleted", "A", "B", "C", "X"}));
    EXPECT_TRUE(loaded.toList().first().baseProject) << "a stored record never replaces a built-in project";
    // Within the area the indexes count from 0: A, B, C with 0, 2, 5 become 0, 1, 2. A already
    // fits, so only B and C are written and sent. Position 4 of the list is B, after three
    // built-in projects and A.
    EXPECT_EQ(loaded.toList()[4].index, 1) << "the list carries the indexes it stores";
    EXPECT_EQ(loaded.toList()[5].index, 2);
    EXPECT_EQ(loaded.toList()[6].index, 9) << "an area not in allAreas is left alone";
    EXPECT_EQ(documents->savedIDs("projects"), (QStringList{"B", "C"})) << "only what changed is sent";
    EXPECT_EQ(wait(db->fetchProject("C"))->index, 2);
}

TEST_F(LocalStoresTest, theBuiltInProjectsAreNeverStoredChangedSentOrDeleted)
{
    const ProjectDatabase& projects = manager.projectDB;
    for (const QString id : {"inbox", "completed", "deleted"}) {
        // All four ways of writing are tried on each built-in id. They return without an error and
        // leave no trace, so callers need no check of their own.
        wait(projects.addProject(Build::project(id)));
        wait(projects.updateProject(Build::project(id)));
        wait(projects.saveProjectFromCloud(Build::project(id)));
        wait(projects.deleteProject(id));
    }
    EXPECT_TRUE(wait(db->fetchProjects()).isEmpty());
    EXPECT_TRUE(allProjects->isEmpty());
    EXPECT_TRUE(documents->calls().isEmpty());
    EXPECT_TRUE(taskCloud->calls().isEmpty());

    // The guard goes by exact id. This update also shows that updateProject puts a project into
    // the shared list when it was not there before.
    wait(projects.updateProject(Build::project("recentlyDeleted")));
    EXPECT_EQ(idsOf(allProjects.value()), QStringList{"recentlyDeleted"}) << "not a built-in id";
}

TEST_F(LocalStoresTest, deletingAProjectTakesItsSectionsAndTasksFirstInOneTransactionThenTheDocuments)
{
    ProjectDatabase projects = manager.projectDB;
    wait(projects.addProject(Build::project("P")));
    wait(projects.addProject(Build::project("Q")));
    wait(manager.sectionDB.addSection(Build::section("S", "P")));
    wait(manager.sectionDB.addSection(Build::section("T", "Q")));
    TaskDo done = placed("done", "completed", "completed");
    // A completed task lies in the "completed" project and remembers where it came from in
    // beforeDoneProjectID. Deleting P has to follow that field too: "done" goes, while "doneQ"
    // stays because it came from Q.
    done.beforeDoneProjectID = "P";
    TaskDo doneElsewhere = placed("doneQ", "completed", "completed");
    doneElsewhere.beforeDoneProjectID = "Q";
    const QList<TaskDo> tasks{placed("open", "P", "P"), placed("inS", "P", "S"), done, placed("q", "Q", "T"),
                              doneElsewhere};
    for (const TaskDo& task : tasks) {
        // insertTask on the store leaves the shared list alone, so the list is filled by hand to
        // let the test see both shrink.
        wait(db->insertTask(task));
        allTasks.withLock([&](auto& all) { all.set(task); });
    }
    documents->clear();

    // A failure part-way deletes nothing at all.
    failOn("DELETE", "SDProject");
    EXPECT_TRUE(throws([&] { wait(projects.deleteProject("P")); }));
    EXPECT_EQ(wait(db->fetchTasks()).size(), 5);
    EXPECT_EQ(wait(db->fetchSections()).size(), 2);
    EXPECT_EQ(allTasks->size(), 5);
    EXPECT_EQ(allSections->size(), 2);
    EXPECT_EQ(allProjects->size(), 2);
    EXPECT_TRUE(documents->calls().isEmpty());
    EXPECT_TRUE(taskCloud->calls().isEmpty());
    failOn("DELETE", "SDProject", false);

    wait(projects.deleteProject("P"));
    const DataManager after = reopened();
    EXPECT_EQ(idsOf(wait(after.database->fetchTasks())), (QStringList{"q", "doneQ"})) << "saved";
    EXPECT_EQ(idsOf(wait(after.database->fetchSections())), QStringList{"T"});
    EXPECT_EQ(idsOf(wait(after.database->fetchProjects())), QStringList{"Q"});
    EXPECT_EQ(idsOf(allTasks.value()), (QStringList{"q", "doneQ"}));
    EXPECT_EQ(idsOf(allSections.value()), QStringList{"T"});
    EXPECT_EQ(idsOf(allProjects.value()), QStringList{"Q"});

    // Sorted because the order in which the task deletions are sent is not part of what is tested,
    // unlike the order of sections and projects below.
    QStringList deletedTasks = taskCloud->deletedIDs();
    deletedTasks.sort();
    EXPECT_EQ(deletedTasks, (QStringList{"done", "inS", "open"}));
    const auto calls = documents->calls();
    ASSERT_EQ(calls.size(), 2);
    // Whole calls are compared, with their position: the section's document goes before that of
    // its project.
    EXPECT_EQ(calls[0], (RecordingDocuments::Call{"projectSections", Kind::remove, "S", {}, false}));
    EXPECT_EQ(calls[1], (RecordingDocuments::Call{"projects", Kind::remove, "P", {}, false}));
}

TEST_F(LocalStoresTest, aProjectFromTheCloudIsStoredInStepAndTheAreaOfAProjectNeedsAStoredArea)
{
    ProjectDatabase projects = manager.projectDB;
    wait(db->addProject(Build::project("P")));
    Project remote = Build::project("P");
    remote.title = "Remote";
    remote.hadChanges = true;
    wait(projects.saveProjectFromCloud(remote));
    EXPECT_FALSE(wait(db->fetch<SDSchemaV1::SDProject>()).first().hadChanges);
    // The list holds the project just as it came, with hadChanges still true, whereas the stored
    // row has it false.
    EXPECT_EQ(allProjects->toList(), QList<Project>{remote});
    EXPECT_TRUE(documents->calls().isEmpty());

    wait(projects.changeProjectArea("P", "noArea"));
    EXPECT_EQ(wait(db->fetchProject("P"))->areaID, "noArea") << "no stored area: no change";
    wait(db->addArea(Build::area("A")));
    // With area A in the store the same call now takes effect, in the row and in the shared list.
    wait(projects.changeProjectArea("P", "A"));
    EXPECT_EQ(wait(db->fetchProject("P"))->areaID, "A");
    EXPECT_EQ(allProjects->toList().first().areaID, "A");

    // Clears the store and the shared list only. Sending deletions here would remove the user's
    // projects from the cloud as well.
    wait(projects.deleteAllLocalProjects());
    EXPECT_TRUE(allProjects->isEmpty());
    EXPECT_TRUE(wait(reopened().database->fetchProjects()).isEmpty()) << "saved";
    EXPECT_EQ(documents->deletedIDs("projects"), QStringList()) << "the cloud keeps its documents";
}

// ---- areas ----

TEST_F(LocalStoresTest, theAreaLoadNumbersFromOneAndWritesAndSendsOnlyWhatChanged)
{
    struct Case {
        const char* name;
        QList<qint64> indexes;
        QStringList sent;
    };
    const Case cases[] = {
        {"0, 5, 7 become 1, 2, 3", {0, 5, 7}, {"a0", "a1", "a2"}},
        {"already 1, 2, 3", {1, 2, 3}, {}},
        {"1, 3, 4: the second and third", {1, 3, 4}, {"a1", "a2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so each starts by removing the areas of the one before and
        // forgetting the calls it recorded.
        wait(manager.areaDB.deleteAllLocalAreas());
        documents->clear();
        for (qsizetype i = 0; i < c.indexes.size(); ++i) {
            Area area = Build::area(QStringLiteral("a%1").arg(i), c.indexes[i]);
            // With the flag cleared beforehand, a true flag after the load can only come from the
            // load, which is how the loop below tells which rows it changed.
            area.hadChanges = false;
            wait(db->addArea(area));
        }
        const auto loaded = wait(manager.areaDB.loadAreas());
        EXPECT_EQ(idsOf(loaded), (QStringList{"noArea", "a0", "a1", "a2"}));
        for (qsizetype i = 0; i < loaded.size(); ++i)
            EXPECT_EQ(loaded.toList()[i].index, i);
        EXPECT_EQ(documents->savedIDs("areas"), c.sent);
        for (const auto& record : wait(db->fetch<SDSchemaV1::SDArea>()))
            EXPECT_EQ(record.hadChanges, c.sent.contains(record.id)) << record.id.toStdString();
    }

    // Before the pull nothing is sent; a stored "noArea" is dropped.
    documents->clear();
    // This part builds on the last case, which left a0, a1, a2 at 1, 2, 3. A row with the id
    // "noArea" and an area with index 9 are added; the load removes the first and moves the second
    // to 4.
    wait(db->addArea(Build::area("noArea", 0)));
    Area secret = Build::area("a3", 9);
    secret.title = QStringLiteral("Divorce papers");
    wait(db->addArea(secret));
    testing::internal::CaptureStdout();
    // Passing false holds back the sending only. The new index of a3 is still written to the
    // store.
    const auto loaded = wait(manager.areaDB.loadAreas(false));
    // One line per entry names the area by id: titles are the user's text, kept out of the output.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Area: noArea, index: 0\nArea: a0, index: 1\nArea: a1, index: 2\nArea: a2, index: 3\nArea: a3, index: 4\n");
    EXPECT_EQ(idsOf(loaded), (QStringList{"noArea", "a0", "a1", "a2", "a3"}));
    EXPECT_EQ(loaded.toList().first(), AreaDatabase::noArea());
    EXPECT_FALSE(wait(db->fetchArea("noArea")));
    EXPECT_EQ(wait(db->fetchArea("a3"))->index, 4);
    EXPECT_TRUE(documents->calls().isEmpty());
}

TEST_F(LocalStoresTest, theNoAreaEntryIsNeverStoredNorSent)
{
    const AreaDatabase& areas = manager.areaDB;
    wait(db->addArea(Build::area("a", 1)));
    // Area a already has the right index 1, so the load sends nothing and the single "a" recorded
    // below comes from uploadAreas.
    allAreas.set(wait(areas.loadAreas()));
    Area collapsed = AreaDatabase::noArea();
    collapsed.isExpanded = false;
    // The collapsed state changes in the shared list alone; no row is made for this entry.
    wait(areas.updateArea(collapsed));
    EXPECT_FALSE(allAreas->toList().first().isExpanded);
    wait(areas.saveAreaFromCloud(AreaDatabase::noArea()));
    wait(areas.uploadAreas());
    EXPECT_EQ(documents->savedIDs("areas"), QStringList{"a"});
    EXPECT_FALSE(wait(db->fetchArea("noArea")));
}

TEST_F(LocalStoresTest, anAreaFromTheCloudIsStoredInStepAndAnAreaTakesItsProjectsAlong)
{
    const AreaDatabase& areas = manager.areaDB;
    wait(areas.addArea(Build::area("A", 1)));
    wait(areas.addArea(Build::area("B", 2)));
    Area remote = Build::area("A", 1);
    remote.title = "Remote";
    remote.hadChanges = true;
    wait(areas.saveAreaFromCloud(remote));
    // addArea leaves both rows marked as changed, and only the one that came from the cloud is
    // cleared. B keeps its mark, so a save from the cloud must touch no other area.
    for (const auto& record : wait(db->fetch<SDSchemaV1::SDArea>()))
        EXPECT_EQ(record.hadChanges, record.id == "B") << record.id.toStdString();
    EXPECT_EQ(allAreas->toList().first(), remote);

    wait(manager.projectDB.addProject(Build::project("PA", 0, "A")));
    wait(manager.projectDB.addProject(Build::project("PB", 0, "B")));
    // The task hangs on the area only through project PA, so its removal shows that the deletion
    // reaches two levels down.
    wait(db->insertTask(placed("t", "PA", "PA")));
    documents->clear();
    wait(areas.deleteArea("A"));
    EXPECT_EQ(idsOf(wait(db->fetchProjects())), QStringList{"PB"});
    EXPECT_TRUE(wait(db->fetchTasks()).isEmpty());
    EXPECT_EQ(idsOf(allAreas.value()), QStringList{"B"});
    EXPECT_EQ(idsOf(allProjects.value()), QStringList{"PB"});
    EXPECT_EQ(documents->deletedIDs("projects"), QStringList{"PA"});
    EXPECT_EQ(documents->deletedIDs("areas"), QStringList{"A"});
    EXPECT_FALSE(wait(reopened().database->fetchArea("A"))) << "saved";

    wait(areas.deleteAllLocalAreas());
    EXPECT_TRUE(allAreas->isEmpty());
    EXPECT_TRUE(wait(db->fetchAreas()).isEmpty());
}

} // namespace

// ---- placements and the deletion of a section with its tasks ----

namespace {

TEST_F(LocalStoresTest, aPlacementWritesEveryChangedRecordInOneTransactionThenSendsThem)
{
    wait(manager.projectDB.addProject(Build::project("P")));
    wait(manager.projectDB.addProject(Build::project("Q")));
    // B and C share index 4 and leave a gap after A, so the placement has both a tie and a gap to
    // close in the project that A leaves.
    for (const auto& [id, project, index] : {std::tuple{"A", "P", 0}, {"B", "P", 4}, {"C", "P", 4}, {"X", "Q", 0}})
        wait(manager.sectionDB.addSection(Build::section(id, project, index)));
    documents->clear();

    // A write that fails part-way writes nothing at all and sends nothing.
    failOn("UPDATE", "SDProjectSection");
    EXPECT_TRUE(throws([&] { wait(manager.sectionDB.placeSection("A", "Q", 99)); }));
    EXPECT_EQ(wait(db->fetchSection("A"))->projectID, "P");
    EXPECT_EQ(wait(db->fetchSection("B"))->index, 4);
    EXPECT_TRUE(documents->calls().isEmpty());
    failOn("UPDATE", "SDProjectSection", false);

    // Q holds only X, so 99 becomes 1. P closes up: B goes from 4 to 0 and C, after it in the tie,
    // from 4 to 1. X keeps 0, so its row is not among those sent.
    EXPECT_TRUE(wait(manager.sectionDB.placeSection("A", "Q", 99))); // clamped to the end
    const DataManager after = reopened();
    QStringList stored;
    for (const ProjectSection& s : wait(after.database->fetchSections()))
        stored.append(s.id + ":" + s.projectID + ":" + QString::number(s.index));
    EXPECT_EQ(stored, (QStringList{"B:P:0", "X:Q:0", "A:Q:1", "C:P:1"}));
    EXPECT_EQ(allSections->byId("A")->projectID, "Q");
    EXPECT_EQ(documents->savedIDs("projectSections"), (QStringList{"B", "C", "A"})) << "only what changed";
    // An id that is not stored is answered with false and not with an exception.
    EXPECT_FALSE(wait(manager.sectionDB.placeSection("nothing", "P", 0)));

    // Projects and areas the same way; the areas count from 1, after the No Area entry.
    for (const auto& [id, index] : {std::pair{"H", 1}, {"W", 7}})
        wait(manager.areaDB.addArea(Build::area(id, index)));
    // Too low a place is clamped as well: -2 becomes 1, the lowest for an area, and H moves to 2.
    EXPECT_TRUE(wait(manager.areaDB.placeArea("W", -2)));
    EXPECT_EQ(wait(db->fetchArea("W"))->index, 1);
    EXPECT_EQ(wait(db->fetchArea("H"))->index, 2);
    // Area W has no projects yet, so place 5 becomes 0; projects count from 0 inside their area,
    // unlike areas.
    EXPECT_TRUE(wait(manager.projectDB.placeProject("P", "W", 5)));
    EXPECT_EQ(wait(db->fetchProject("P"))->areaID, "W");
    EXPECT_EQ(wait(db->fetchProject("P"))->index, 0);
    EXPECT_EQ(wait(db->fetchProject("Q"))->index, 0) << "the area left behind closes up";
    // A built-in project cannot be moved into an area; the result is false.
    EXPECT_FALSE(wait(manager.projectDB.placeProject("inbox", "W", 0)));
}

TEST_F(LocalStoresTest, aSectionGoesWithItsTasksInOneTransactionTasksFirst)
{
    wait(manager.projectDB.addProject(Build::project("P")));
    wait(manager.sectionDB.addSection(Build::section("S", "P")));
    // This task already has the project "deleted" but still names S as its section, so it is found
    // along with the section's open tasks and has to be treated differently from them.
    TaskDo trashed = placed("old", "deleted", "S"); // already in the trash: removed for good
    for (const TaskDo& task : {placed("a", "P", "S"), placed("b", "P", "S"), placed("c", "P", "P"), trashed}) {
        wait(db->insertTask(task));
        allTasks.withLock([&](auto& all) { all.set(task); });
    }
    allSections.set(arch::IdentifiedArray<ProjectSection>(wait(db->fetchSections())));
    documents->clear();

    // The section's row is removed after its tasks are handled, so a failure here shows that the
    // moved tasks and the removed one are all restored.
    failOn("DELETE", "SDProjectSection");
    EXPECT_TRUE(throws([&] { wait(manager.taskDB.trashSection("S")); }));
    EXPECT_EQ(wait(db->fetchTask("a"))->sectionID, "S") << "nothing is written when any step fails";
    EXPECT_TRUE(wait(db->fetchTask("old")));
    EXPECT_TRUE(taskCloud->calls().isEmpty());
    failOn("DELETE", "SDProjectSection", false);

    wait(manager.taskDB.trashSection("S"));
    const DataManager after = reopened();
    EXPECT_FALSE(wait(after.database->fetchSection("S")));
    // Tasks a and b survive the section: both project and section become deletedID. Task c belongs
    // to P outside any section and must stay where it is.
    EXPECT_EQ(wait(after.database->fetchTask("a"))->projectID, Project::deletedID);
    EXPECT_EQ(wait(after.database->fetchTask("b"))->sectionID, Project::deletedID);
    EXPECT_EQ(wait(after.database->fetchTask("c"))->sectionID, "P");
    EXPECT_FALSE(wait(after.database->fetchTask("old")));
    EXPECT_FALSE(allSections->contains("S"));
    EXPECT_FALSE(allTasks->contains("old"));
    EXPECT_EQ(allTasks->byId("a")->projectID, Project::deletedID);
    // Only "old" is deleted in the cloud. The tasks moved to the trash still exist, so no deletion
    // may be recorded for them.
    EXPECT_EQ(taskCloud->deletedIDs(), QStringList{"old"});
    EXPECT_EQ(documents->deletedIDs("projectSections"), QStringList{"S"});
    wait(manager.taskDB.trashSection("S")); // gone: nothing happens
}

} // namespace
