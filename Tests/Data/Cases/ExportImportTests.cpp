/*
 * Runs the JSON export and import of a store from end to end. One store is filled and exported to
 * a file, a second one imports it, and the tests compare the import's counts, the stored records
 * and the shared arrays. Other tests write their own files to try broken input, unknown projects,
 * clashing indexes, odd texts, large files and cancelling. The shared arrays are reached through
 * SharedKey and not through a manager, so an import into one store changes the arrays that were
 * filled for the other.
 */
#include "Builders.h"
#include "StoreTestSupport.h"

#include "Data/LocalStore/Areas/AreaDatabase.h"
#include "Data/LocalStore/Stores/DataManager.h"

#include "Models/SharedKeys.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace StoreTest;

namespace {

// The two stores are separate: filling the source leaves the target empty, so what a test finds in
// the target came from its own import.
class ExportImport : public testing::Test {
protected:
    DataManager source = DataManager::make(true);
    DataManager target = DataManager::make(true);

    // The export reads the store: the records go there, and into the shared
    // arrays as the program holds them.
    void fillSharedArrays(bool hadChanges = true)
    {
        // This task carries the optional fields that the round trip has to keep: a recurrence, the
        // repeating flag and a start date. Its index 1 also differs from the default 0.
        TaskDo repeating = Build::task(QStringLiteral("t2"), QStringLiteral("P"), 1);
        repeating.recurrence = Recurrence(RecurrenceType::weekly, 1, {QStringLiteral("Monday")});
        repeating.isRepeating = true;
        repeating.startDate = Date(60);
        TaskDo first = Build::task(QStringLiteral("t1"));
        Project project = Build::project(QStringLiteral("P"), 0, QStringLiteral("A"));
        // One flag goes to both tasks and the project. The area is left as built, and the section
        // keeps the true its builder gives it.
        first.hadChanges = repeating.hadChanges = project.hadChanges = hadChanges;
        const Area area = Build::area(QStringLiteral("A"));
        const ProjectSection section = Build::section(QStringLiteral("S"), QStringLiteral("P"));
        // Each write is waited for, so all five records are in the store before a test starts its
        // export.
        wait(source.database->addArea(area));
        wait(source.database->addProject(project));
        wait(source.database->addSection(section));
        wait(source.database->insertTask(first));
        wait(source.database->insertTask(repeating));
        // set replaces the whole array, so nothing from earlier use remains. The inbox project
        // goes only into the shared array here and is not added to the store.
        SharedKey::allAreas().set(arch::IdentifiedArray<Area>{area});
        SharedKey::allProjects().set(
            arch::IdentifiedArray<Project>{Project::fromBaseProjectID(QStringLiteral("inbox")), project});
        SharedKey::allSections().set(arch::IdentifiedArray<ProjectSection>{section});
        SharedKey::allTasks().set(arch::IdentifiedArray<TaskDo>{first, repeating});
    }

    // Each call writes to the same path, so a file must be imported before the next one is
    // written. Truncating keeps the tail of a longer earlier file out of a shorter one. The QFile
    // closes when the function returns, which flushes the bytes before the caller opens the path.
    QString writeFile(const QByteArray& bytes)
    {
        const QString path = TestSupport::testRoot() + QStringLiteral("/picked.json");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    // Adds up the four record types, so one number shows whether an import left anything behind.
    // The records of fillSharedArrays give 2 tasks + 1 project + 1 section + 1 area = 5.
    qsizetype storedRecords(const DataManager& manager)
    {
        return wait(manager.database->fetchAllTasks()).size() + wait(manager.database->fetchProjects()).size()
            + wait(manager.database->fetchSections()).size() + wait(manager.database->fetchAreas()).size();
    }
};

} // namespace

// The full round trip: where the file lands, who may read it, what the import counts and whether
// the records come out equal.
TEST_F(ExportImport, ExportThenImportGivesEqualRecords)
{
    fillSharedArrays();
    const auto path = source.settingsDB.exportData();
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->startsWith(GeneralSettingsDatabase::defaultExportFolder()));
    EXPECT_EQ(QFileInfo(*path).fileName(), QStringLiteral("AppData.json"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(*path).constData(), &info), 0);
    // The mask 0777 drops the file type bits and keeps the permissions. 0600 means that the owner
    // can read and write the file and nobody else has access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The expected tasks are read back from the source store rather than taken from the builders,
    // so the comparison is between two stored forms.
    QHash<QString, TaskDo> expectedTasks;
    for (const TaskDo& task : wait(source.database->fetchAllTasks()))
        expectedTasks.insert(task.id, task);
    const ImportReport report = wait(target.settingsDB.importData(*path));
    EXPECT_EQ(report.areas, (ImportCount{.added = 1}));
    EXPECT_EQ(report.projects, (ImportCount{.added = 1, .skipped = 3})); // the built-in lists
    EXPECT_EQ(report.sections, (ImportCount{.added = 1}));
    EXPECT_EQ(report.tasks, (ImportCount{.added = 2}));

    const auto tasks = wait(target.database->fetchAllTasks());
    ASSERT_EQ(tasks.size(), 2);
    for (const TaskDo& task : tasks) {
        // value returns a default task for an unknown id, so a stray record fails the comparison
        // below instead of crashing the test.
        TaskDo expected = expectedTasks.value(task.id);
        EXPECT_EQ(task, expected) << qPrintable(task.debugDescription()) << "\n---\n" << qPrintable(expected.debugDescription());
    }
    EXPECT_EQ(wait(target.database->fetchProject(QStringLiteral("P")))->title, QStringLiteral("Project P"));
    EXPECT_EQ(wait(target.database->fetchArea(QStringLiteral("A")))->userID, QStringLiteral("owner"));
    EXPECT_EQ(wait(target.database->fetchSection(QStringLiteral("S")))->projectID, QStringLiteral("P"));
    // The import selects the last task it added. The file lists t1 before t2, so t2 is selected.
    EXPECT_EQ(SharedKey::selectedTasks().value(), QStringList{QStringLiteral("t2")});
}

// Checks the text of the file itself, as other readers of the format depend on it.
TEST_F(ExportImport, ExportWritesKeysInOrderAndDatesAsNumbers)
{
    fillSharedArrays();
    const QString folder = TestSupport::testRoot() + QStringLiteral("/chosen");
    const auto path = source.settingsDB.exportData(folder);
    ASSERT_TRUE(path);
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Key order is compared in the raw bytes, because a parsed QJsonObject sorts its keys and
    // loses the order in the file.
    EXPECT_LT(bytes.indexOf("\"version\""), bytes.indexOf("\"tasks\""));
    EXPECT_LT(bytes.indexOf("\"sections\""), bytes.indexOf("\"areas\""));
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(root.value(QStringLiteral("version")).toInteger(), 1);
    // Item 1 is t2, the repeating task, since t1 comes first.
    const QJsonObject second = root.value(QStringLiteral("tasks")).toArray().at(1).toObject();
    EXPECT_EQ(second.value(QStringLiteral("startDate")).toDouble(), 60.0);
    // The recurrence is one text with bars between its parts: weekly, the 1 and Monday, as given
    // to Recurrence in fillSharedArrays.
    EXPECT_EQ(second.value(QStringLiteral("repeatInterval")).toString(), QStringLiteral("weekly|1|Monday"));
    // isNull is false for a missing key, so this requires the export to write an explicit null for
    // a task without a deadline.
    EXPECT_TRUE(second.value(QStringLiteral("deadline")).isNull());
    EXPECT_FALSE(root.value(QStringLiteral("areas")).toArray().at(0).toObject().contains(QStringLiteral("hadChanges")));
}

// A second import of the same file adds nothing and changes nothing: stored
// records are matched by id and found equal.
TEST_F(ExportImport, ImportTwiceFindsEveryRecordUnchanged)
{
    fillSharedArrays();
    const auto path = source.settingsDB.exportData();
    ASSERT_TRUE(path);
    wait(target.settingsDB.importData(*path));
    const ImportReport again = wait(target.settingsDB.importData(*path));
    EXPECT_EQ(again.areas, (ImportCount{.unchanged = 1}));
    EXPECT_EQ(again.projects, (ImportCount{.unchanged = 1, .skipped = 3}));
    EXPECT_EQ(again.sections, (ImportCount{.unchanged = 1}));
    EXPECT_EQ(again.tasks, (ImportCount{.unchanged = 2}));
    EXPECT_EQ(again.reasons.size(), 3); // the built-in lists
    // Still 5 after two imports: the second run matched the records by id and did not add copies.
    EXPECT_EQ(storedRecords(target), 5);
}

// The file the sidebar's lists give, "No Area" first, imported over a store
// that holds it already: "No Area" is never stored, a record counts as
// updated only when the file changed it, and a changed stored task is written.
TEST_F(ExportImport, AnImportWritesAndCountsOnlyWhatTheFileChanges)
{
    fillSharedArrays();
    const auto path = source.settingsDB.exportData();
    ASSERT_TRUE(path);
    QFile exported(*path);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QJsonObject original = QJsonDocument::fromJson(exported.readAll()).object();

    // Takes the root by value, so the original stays intact for the other cases. Qt's JSON
    // containers hand out copies, so the changed record must be put back into its array and the
    // array back into the root, or the edit would be lost.
    const auto edited = [](QJsonObject root, const char* list, int at, const char* key, const char* value) {
        QJsonArray records = root.value(QLatin1String(list)).toArray();
        QJsonObject record = records.at(at).toObject();
        record.insert(QLatin1String(key), QString::fromUtf8(value));
        records.replace(at, record);
        root.insert(QLatin1String(list), records);
        return root;
    };
    struct Case {
        const char* name;
        QJsonObject file;
        ImportCount areas, projects, sections, tasks;
    };
    // The counts are listed as areas, projects, sections, tasks. Retitling one of two tasks gives
    // one updated and one unchanged. The area edit uses position 1 because position 0 holds "No
    // Area".
    const Case cases[] = {
        {"unchanged", original, {.unchanged = 1}, {.unchanged = 1, .skipped = 3}, {.unchanged = 1}, {.unchanged = 2}},
        {"a task retitled", edited(original, "tasks", 0, "title", "Renamed"), {.unchanged = 1},
         {.unchanged = 1, .skipped = 3}, {.unchanged = 1}, {.updated = 1, .unchanged = 1}},
        {"an area retitled", edited(original, "areas", 1, "title", "Renamed"), {.updated = 1},
         {.unchanged = 1, .skipped = 3}, {.unchanged = 1}, {.unchanged = 2}},
        {"a section retitled", edited(original, "sections", 0, "title", "Renamed"), {.unchanged = 1},
         {.unchanged = 1, .skipped = 3}, {.updated = 1}, {.unchanged = 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a new store, so an edit from one case can't affect the counts of the
        // next. The first import supplies the stored records, and the second one is under test.
        DataManager store = DataManager::make(true);
        const ImportReport first = wait(store.settingsDB.importData(*path));
        EXPECT_EQ(first.areas, (ImportCount{.added = 1})) << "the area of the file, not the placeholder";
        EXPECT_FALSE(wait(store.database->fetchArea(QStringLiteral("noArea"))));

        // writeFile uses a path of its own, so the exported file at path stays as it was for the
        // next case.
        const ImportReport report = wait(store.settingsDB.importData(writeFile(QJsonDocument(c.file).toJson())));
        EXPECT_EQ(report.areas, c.areas);
        EXPECT_EQ(report.projects, c.projects);
        EXPECT_EQ(report.sections, c.sections);
        EXPECT_EQ(report.tasks, c.tasks);
        EXPECT_FALSE(wait(store.database->fetchArea(QStringLiteral("noArea"))));
        EXPECT_EQ(storedRecords(store), 5);
        // What the file says is what the store and the shared arrays hold.
        const QString taskTitle = c.file.value("tasks").toArray().at(0).toObject().value("title").toString();
        // The id is read from the file too, so the lookups below follow whichever task the file
        // lists first.
        const QString taskID = c.file.value("tasks").toArray().at(0).toObject().value("id").toString();
        EXPECT_EQ(wait(store.database->fetchTask(taskID))->title, taskTitle);
        EXPECT_EQ(SharedKey::allTasks().value().byId(taskID)->title, taskTitle);
        EXPECT_EQ(wait(store.database->fetchArea(QStringLiteral("A")))->title,
                  c.file.value("areas").toArray().at(1).toObject().value("title").toString());
        EXPECT_EQ(wait(store.database->fetchSection(QStringLiteral("S")))->title,
                  c.file.value("sections").toArray().at(0).toObject().value("title").toString());
    }
}

// The shared arrays hold what the store holds after an import, flags included.
TEST_F(ExportImport, AfterAnImportTheSharedArraysEqualTheStore)
{
    // The file says in step with the cloud; the store marks what it imports as changed.
    fillSharedArrays(false);
    const auto path = source.settingsDB.exportData();
    ASSERT_TRUE(path);
    // The arrays are emptied after filling, so the matches below can come only from what the
    // import puts there.
    SharedKey::allAreas().set({});
    SharedKey::allProjects().set({});
    SharedKey::allSections().set({});
    SharedKey::allTasks().set({});
    // The first round adds the records to an empty store, and the second meets them already
    // stored. Both routes must leave the arrays equal to the store.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "added" : "updated");
        wait(target.settingsDB.importData(*path));
        for (const Project& stored : wait(target.database->fetchProjects()))
            EXPECT_EQ(*SharedKey::allProjects()->byId(stored.id), stored);
        for (const Area& stored : wait(target.database->fetchAreas()))
            EXPECT_EQ(*SharedKey::allAreas()->byId(stored.id), stored);
        for (const ProjectSection& stored : wait(target.database->fetchSections()))
            EXPECT_EQ(*SharedKey::allSections()->byId(stored.id), stored);
        for (const TaskDo& stored : wait(target.database->fetchAllTasks()))
            EXPECT_EQ(*SharedKey::allTasks()->byId(stored.id), stored);
    }
}

// An import over a stored project writes every field the file holds, the
// internal id too, so the store and `allProjects` agree after it.
TEST_F(ExportImport, ImportOverAStoredProjectWritesItsInternalID)
{
    // Runs once with an id in the file and once with null. In the second run the stored id must be
    // cleared, not kept.
    for (const std::optional<QString>& inFile : {std::optional<QString>(QStringLiteral("from-file")),
                                                 std::optional<QString>()}) {
        DataManager manager = DataManager::make(true);
        Project stored = Build::project(QStringLiteral("P"));
        stored.internalID = QStringLiteral("stored");
        wait(manager.database->addProject(stored));
        // The project is placed in the store and in the shared array, because the import has to
        // update both copies.
        SharedKey::allProjects().set(arch::IdentifiedArray<Project>{stored});

        QJsonObject project{{"id", "P"}, {"index", 0}, {"title", "Imported"}};
        // The null is written out as a value, so the key is present in both runs.
        project.insert(QStringLiteral("internalID"), inFile ? QJsonValue(*inFile) : QJsonValue(QJsonValue::Null));
        const QJsonObject root{{"version", 1}, {"tasks", QJsonArray()}, {"sections", QJsonArray()},
                               {"projects", QJsonArray{project}}, {"areas", QJsonArray()}};
        const ImportReport report = wait(manager.settingsDB.importData(writeFile(QJsonDocument(root).toJson())));
        EXPECT_EQ(report.projects, (ImportCount{.updated = 1}));

        const auto inStore = wait(manager.database->fetchProject(QStringLiteral("P")));
        ASSERT_TRUE(inStore);
        EXPECT_EQ(inStore->title, QStringLiteral("Imported"));
        // inFile is empty in the null run, so the stored text "stored" would fail here.
        EXPECT_EQ(inStore->internalID, inFile);
        EXPECT_EQ(SharedKey::allProjects().value().byId(QStringLiteral("P"))->internalID, inStore->internalID);
    }
}

// Task t and section s name a project that neither the file nor the store has, so each is refused
// alone. Task u names no project and is still added, which shows that a refused record doesn't
// stop the rest.
TEST_F(ExportImport, RecordsOfUnknownProjectsAreRefusedWithAReason)
{
    const QString path = writeFile(R"({"version":1,"tasks":[{"id":"t","projectID":"nowhere"},{"id":"u"}],
        "sections":[{"id":"s","projectID":"nowhere"}],"projects":[],"areas":[]})");
    const ImportReport report = wait(target.settingsDB.importData(path));
    EXPECT_EQ(report.tasks, (ImportCount{.added = 1, .refused = 1})); // "u" falls back to the inbox
    EXPECT_EQ(report.sections, (ImportCount{.refused = 1}));
    // The reasons are joined so the test doesn't depend on their order or number; one of them has
    // to name the unknown project.
    EXPECT_TRUE(report.reasons.join(u'\n').contains(QStringLiteral("nowhere")));
}

// Any fault in the file refuses it whole: nothing is added half-way.
TEST_F(ExportImport, BrokenFilesAreRefusedAndAddNothing)
{
    fillSharedArrays();
    QFile exported(*source.settingsDB.exportData());
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray good = exported.readAll();
    // The reason is a part of the expected message, not all of it. Positions count from zero, so
    // the third task is "tasks[2]". In the case cut inside a text, the searched key and opening
    // quote take 10 characters, so adding 12 keeps two characters of the last title and ends the
    // file in an open string.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"truncated", good.left(good.size() / 2), "Invalid file format or missing version"},
        {"not json", "hello", "Invalid file format or missing version"},
        {"array", "[1,2]", "Invalid file format or missing version"},
        {"version text", R"({"version":"1","tasks":[],"sections":[],"projects":[],"areas":[]})",
         "Invalid file format or missing version"},
        {"version 2", R"({"version":2})", "Unsupported version"},
        {"version 3", R"({"version":3})", "Unsupported version"},
        {"no areas", R"({"version":1,"tasks":[],"sections":[],"projects":[]})", "areas"},
        {"third task lacks id", R"({"version":1,"tasks":[{"id":"a"},{"id":"b"},{"title":"c"}],"sections":[],
            "projects":[{"id":"p","index":0}],"areas":[{"id":"x"}]})", "tasks[2]"},
        {"wrong type", R"({"version":1,"tasks":[{"id":"a","coins":"many"}],"sections":[],"projects":[],"areas":[]})",
         "coins"},
        {"project without index", R"({"version":1,"tasks":[],"sections":[],"projects":[{"id":"p"}],"areas":[]})",
         "index"},
        // Faults after records that could have been written already.
        {"last area broken", R"({"version":1,"tasks":[{"id":"a"},{"id":"b"}],"sections":[],
            "projects":[{"id":"p","index":0}],"areas":[{"id":"x"},{"id":"y","title":3}]})", "areas[1].title"},
        {"garbage after the object", good + "]", "Invalid file format or missing version"},
        {"cut inside a text", good.left(good.lastIndexOf("\"title\": \"") + 12), "Invalid file format or missing version"},
        {"areas no array", R"({"version":1,"tasks":[{"id":"a"}],"sections":[],"projects":[],"areas":{}})", "areas"},
        {"version last and text", R"({"tasks":[{"id":"a"}],"sections":[],"projects":[],"areas":[],"version":"1"})",
         "Invalid file format or missing version"},
    };
    // All cases import into the same target. The count is compared after each one, so a leftover
    // record is reported under the name of the case that wrote it.
    const qsizetype before = storedRecords(target);
    for (const Case& c : cases) {
        // GoogleTest allows one stdout capture at a time, so the capture must be ended before the
        // next round starts another. The call after the catch block does so whether or not the
        // import threw an ImportError.
        testing::internal::CaptureStdout();
        try {
            wait(target.settingsDB.importData(writeFile(c.bytes)));
            // Reached only when no exception was thrown, which means that a broken file was
            // accepted.
            ADD_FAILURE() << c.name << " was imported";
        } catch (const ImportError& error) {
            EXPECT_TRUE(error.reason().contains(QLatin1String(c.reason))) << c.name << ": " << qPrintable(error.reason());
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(storedRecords(target), before) << c.name;
    }
    // A missing file must raise the same error type as a broken one and also print a line.
    testing::internal::CaptureStdout();
    EXPECT_THROW(wait(target.settingsDB.importData(TestSupport::testRoot() + QStringLiteral("/missing.json"))),
                 ImportError);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Failed to access the file at URL: "), std::string::npos);
}

// A failed export returns an empty path and prints a line instead of throwing.
TEST_F(ExportImport, ExportIntoAnUnwritablePlaceFailsWithALine)
{
    testing::internal::CaptureStdout();
    // Folders can't be created under /proc, even by root, so the export fails whichever user runs
    // the tests.
    EXPECT_FALSE(source.settingsDB.exportData(QStringLiteral("/proc/velbin-no-such-folder")));
    // rfind with position 0 looks for a match only at the start, so the output must begin with
    // this text.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Error exporting data: ", 0), 0u);
}

// Imported tasks join the lists they land in below the stored ones, with
// places of their own: the list reads back from the store file in one order.
TEST_F(ExportImport, ImportedTasksFollowTheStoredOnesWithoutSharingAnIndex)
{
    {
        // This manager keeps its store in a file. The inner block destroys it before the file is
        // opened again, so the order checked below comes from the file and not from this manager's
        // memory.
        DataManager manager = DataManager::make(false);
        for (const char* id : {"A", "B"})
            wait(manager.database->insertTask(Build::task(QString::fromLatin1(id), QStringLiteral("inbox"),
                                                          id[0] == 'A' ? 0 : 1)));
        wait(manager.database->insertTask(Build::task(QStringLiteral("C"), QStringLiteral("P"), 0)));
        wait(manager.database->addProject(Build::project(QStringLiteral("P"))));
        QJsonArray tasks;
        // X and Y bring indexes 0 and 1, which A and B already hold in the inbox, so they move to
        // 2 and 3. Z brings 1 into P, where only 0 is taken by C, and keeps it.
        for (const auto& [id, project, index] : {std::tuple{"X", "inbox", 0}, std::tuple{"Y", "inbox", 1},
                                                 std::tuple{"Z", "P", 1}})
            tasks.append(QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)},
                                     {QStringLiteral("projectID"), QString::fromLatin1(project)},
                                     {QStringLiteral("sectionID"), QString::fromLatin1(project)},
                                     {QStringLiteral("index"), index}});
        const QJsonObject root{{"version", 1}, {"tasks", tasks}, {"sections", QJsonArray()},
                               {"projects", QJsonArray()}, {"areas", QJsonArray()}};
        const ImportReport report = wait(manager.settingsDB.importData(writeFile(QJsonDocument(root).toJson())));
        EXPECT_EQ(report.tasks, (ImportCount{.added = 3}));
        EXPECT_EQ(SharedKey::allTasks()->byId(QStringLiteral("X"))->index, 2) << "the shared tasks follow the store";
    }
    const DataManager reopened = DataManager::make(false);
    QList<TaskDo> stored = wait(reopened.database->fetchAllTasks());
    // Groups the tasks by section and then by index. Upper case sorts before lower case, so "P"
    // precedes "inbox".
    std::stable_sort(stored.begin(), stored.end(), [](const TaskDo& a, const TaskDo& b) {
        return a.sectionID != b.sectionID ? a.sectionID < b.sectionID : a.index < b.index;
    });
    QStringList order;
    // Each entry reads as section, id and index: "inbox:X2" is task X at index 2. Printing the
    // index makes a shared number visible.
    for (const TaskDo& task : stored)
        order << task.sectionID + QLatin1Char(':') + task.id + QString::number(task.index);
    EXPECT_EQ(order, (QStringList{"P:C0", "P:Z1", "inbox:A0", "inbox:B1", "inbox:X2", "inbox:Y3"}))
        << "a list without ties keeps its numbers";
}

// The file is written a record at a time; its bytes are those the writer of
// the whole document gives for the same records, so files of either read in
// the other.
TEST_F(ExportImport, TheStreamedFileIsTheWholeDocumentWritersText)
{
    fillSharedArrays();
    // Texts that are hard to write or split as JSON: quotes and backslashes, line breaks,
    // multi-byte characters, control characters, an empty text, and brackets and commas that look
    // like structure but belong to a string.
    const char* const texts[] = {"quote \" and back \\ slash", "line\nbreak\ttab\r", "\xc3\xbcml\xc3\xa4ut \xf0\x9f\x98\x80",
                                 "\x01\x1f control", "", "commas, ] and } braces {\"id\": 1}", "slash / and \x7f"};
    int i = 0;
    for (const char* text : texts) {
        // Indexes start at 10, clear of the index 1 that t2 already has in the same project.
        TaskDo task = Build::task(QStringLiteral("odd%1").arg(i), QStringLiteral("P"), 10 + i);
        task.title = QString::fromUtf8(text);
        task.notes = QString::fromUtf8(text).repeated(3);
        // The start dates differ by a ten-millionth from task to task, so a writer that rounds
        // numbers differently gives other bytes. The deadline adds a negative number with a
        // fraction.
        task.startDate = Date(123.456 + i * 1e-7);
        task.deadline = Date(-978307200.5);
        // 2 to the power of 40 is 1099511627776, too large for 32 bits. The cast comes before the
        // shift because a 32-bit int can't be shifted by 40.
        task.coins = qint64(1) << 40;
        wait(source.database->insertTask(task));
        ++i;
    }
    const auto path = source.settingsDB.exportData();
    ASSERT_TRUE(path);
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString());
    const ExportedDataV1 records = ExportedDataV1::fromJson(document.object());
    // The two tasks of fillSharedArrays and one for each text: with seven texts that makes 9.
    EXPECT_EQ(records.tasks.size(), 2 + i);
    // The file was parsed into records and is written again by the whole-document writer.
    // Comparing bytes also covers spacing, key order, escapes and number format.
    EXPECT_EQ(bytes, records.toJson());
}

// An import of more tasks than it holds in memory: the shared tasks are read
// again from the store, and the last added task is the selected one.
TEST_F(ExportImport, ALargeImportLeavesTheSharedTasksAsTheStoreHoldsThem)
{
    // Over a megabyte: records cross the reader's buffer boundaries.
    QByteArray file = R"({"version":1,"tasks":[)";
    // A record takes about 170 bytes, 100 of them notes, so 10050 records come to roughly 1.7
    // million bytes.
    constexpr int count = 10050;
    const QString notes(100, u'n');
    // The separator goes before each record except the first, so no comma trails. The first arg
    // fills all three %1 places with n, and the second fills the notes. No projectID is given, so
    // the tasks land in the inbox.
    for (int n = 0; n < count; ++n)
        file += (n ? ",\n" : "")
            + QStringLiteral(R"({"id":"task-%1","title":"Task \"%1\"","index":%1,"notes":"%2"})").arg(n).arg(notes).toUtf8();
    file += R"(],"sections":[],"projects":[],"areas":[]})";
    // Emptied first, so the size checked below counts imported tasks only.
    SharedKey::allTasks().set({});
    const ImportReport report = wait(target.settingsDB.importData(writeFile(file)));
    EXPECT_EQ(report.tasks, (ImportCount{.added = count}));
    const auto stored = wait(target.database->fetchAllTasks());
    ASSERT_EQ(SharedKey::allTasks()->size(), count);
    // ASSERT stops at the first difference, where EXPECT could print thousands of failures.
    for (const TaskDo& task : stored)
        ASSERT_EQ(*SharedKey::allTasks()->byId(task.id), task);
    // Numbering starts at 0, so the last task added is task-10049.
    EXPECT_EQ(SharedKey::selectedTasks().value(), QStringList{QStringLiteral("task-%1").arg(count - 1)});
}

// A cancelled import stops and leaves the store as it was.
TEST_F(ExportImport, ACancelledImportWritesNothing)
{
    fillSharedArrays();
    const auto path = source.settingsDB.exportData();
    ASSERT_TRUE(path);
    auto progress = std::make_shared<TransferProgress>();
    // The flag is set before the call, so the result doesn't depend on how far an import gets
    // before it is cancelled.
    progress->cancelled = true;
    EXPECT_THROW(wait(target.settingsDB.importData(*path, progress)), TransferCancelled);
    EXPECT_EQ(storedRecords(target), 0);

    // A cancelled export leaves what the folder held.
    const QString folder = TestSupport::testRoot() + QStringLiteral("/kept");
    QDir().mkpath(folder);
    // An older file under the name the export uses, to show whether a cancelled export touches it.
    QFile old(folder + QStringLiteral("/AppData.json"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    // Closing flushes the text to the file and lets the same object open it again for reading
    // below.
    old.close();
    // The same progress object is passed and is still cancelled. The export reports this in its
    // result, while the import throws.
    const ExportResult result = wait(source.settingsDB.exportToFolder(folder, progress));
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.path);
    // Hidden files are listed too, so a temporary file left behind under a dot name would also
    // fail the check.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("AppData.json")});
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
}
