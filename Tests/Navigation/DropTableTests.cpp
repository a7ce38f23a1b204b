/*
 * Runs a table of drag-and-drop cases against a real store and checks the order that results. For
 * each case the fixture empties the database, seeds the lists, fills the shared keys that the
 * features read, and performs the drop either through the feature's actions or by a direct place
 * call. The outcome is then read back as id to group and index from the database, from the shared
 * lists and from a second store on the same path, and all three must agree. Cases run one after
 * another on one database and one set of shared keys, so each has to leave them tidy.
 */
#include "Tasks/TaskTestSupport.h"

#include "Arch/TestStore.h"
#include "Navigation/Sidebar/AreaRowFeature.h"
#include "Navigation/Sidebar/ProjectRowFeature.h"
#include "Projects/ProjectSection/ProjectSectionFeature.h"

#include <QMap>

using TaskTest::wait;

namespace {

// What is dropped where: a task on a section of a project page, a section on
// a section, a project on a sidebar row, an area on an area row, or a record
// put straight at a place by its store.
enum class Kind { task, section, project, area };

// One row of the table. Rows are filled in by position, so the order of the members must match the
// order of the values there.
struct DropCase {
    const char* name;
    Kind kind;
    // The lists as stored: per group (section, project, area; "" for the
    // areas) the ids in index order; "id@n" stores index n instead.
    QMap<QString, QStringList> before;
    // May be an id that does not exist for a task; project and area drops without a position need
    // one that is in the shared list.
    QString dragged;
    // The row or section dropped on; with `position`, the group to place into.
    QString destination;
    // Empty means a drop through the feature. A value means a direct place call, and it may lie
    // outside the list, such as 99 or -3.
    std::optional<qint64> position = std::nullopt;
    // Per group, the ids in index order afterwards.
    QMap<QString, QStringList> after;
};

std::pair<QString, qint64> parse(const QString& entry, qint64 position)
{
    // With position 1, "t1" gives {"t1", 1} and "t1@4" gives {"t1", 4}. The suffix is how a case
    // stores gaps and duplicates.
    const qsizetype at = entry.indexOf(QLatin1Char('@'));
    if (at < 0)
        return {entry, position};
    return {entry.left(at), entry.mid(at + 1).toLongLong()};
}

class DropTable : public TaskTest::StoreFixture {
protected:
    // Gives the feature under test the fixture's own manager, so what a drop writes can be read
    // back through db. The closure holds a copy and does not refer to the fixture.
    arch::DependencyModifier dependencies()
    {
        DataManager m = manager;
        return [m](arch::DependencyValues& d) { d.set<SwiftDataProvider>(m); };
    }

    void clear()
    {
        using namespace SDSchemaV1;
        // All four types are removed whatever the next kind is, since ids return in other roles:
        // "E" is a section in the task cases and an area in the project cases.
        wait(db->removeAll<SDTaskDo>());
        wait(db->removeAll<SDProjectSection>());
        wait(db->removeAll<SDProject>());
        wait(db->removeAll<SDArea>());
    }

    // The stored lists of the case's kind, straight from the store (no load
    // renumbers them).
    void store(const DropCase& c)
    {
        clear();
        // The page of project P with sections T, R and E (empty); projects P
        // and Q; areas H, W and E (empty) in the sidebar.
        for (const QString& id : {QStringLiteral("P"), QStringLiteral("Q")})
            if (c.kind != Kind::project)
                wait(db->addProject(Build::project(id)));
        // Parents are added only where they are not the kind under test. In a section case these
        // three would be counted among the case's own sections; for the same reason P and Q are
        // left out of the project cases.
        if (c.kind == Kind::task)
            for (const auto& [id, index] : {std::pair{"T", 0}, {"R", 1}, {"E", 2}})
                wait(db->addSection(Build::section(id, "P", index)));
        // Numbered from 1, as the No Area entry comes before them.
        if (c.kind == Kind::project)
            for (const auto& [id, index] : {std::pair{"H", 1}, {"W", 2}, {"E", 3}})
                wait(db->addArea(Build::area(id, index)));
        for (auto group = c.before.cbegin(); group != c.before.cend(); ++group) {
            for (qsizetype i = 0; i < group->size(); ++i) {
                // A plain id takes its place in the list as index: the first task, section or
                // project gets 0, the first area 1.
                const auto [id, index] = parse(group->at(i), c.kind == Kind::area ? i + 1 : i);
                switch (c.kind) {
                case Kind::task:
                    // The group need not be a section: a task in no section carries its project's
                    // id there, as "p0" does with "P".
                    wait(db->insertTask(TaskTest::placed(id, group.key(), index)));
                    break;
                case Kind::section:
                    wait(db->addSection(Build::section(id, group.key(), index)));
                    break;
                case Kind::project:
                    wait(db->addProject(Build::project(id, index, group.key())));
                    break;
                case Kind::area:
                    wait(db->addArea(Build::area(id, index)));
                    break;
                }
            }
        }
        publish();
        // The No Area entry is not among the seeded records, so it is put in front by hand;
        // shared() leaves it out again when comparing.
        QList<Area> areas = wait(db->fetchAreas());
        areas.prepend(AreaDatabase::noArea());
        SharedKey::allAreas().set(arch::IdentifiedArray<Area>(areas));
    }

    void drop(const DropCase& c)
    {
        // Goes straight to the store's place call and returns, so no drag key is touched. Areas
        // form a single list, which is why their destination is not passed on.
        if (c.position) {
            switch (c.kind) {
            case Kind::task:
                wait(manager.taskDB.placeTask(c.dragged, c.destination, *c.position));
                break;
            case Kind::section:
                wait(manager.sectionDB.placeSection(c.dragged, c.destination, *c.position));
                break;
            case Kind::project:
                wait(manager.projectDB.placeProject(c.dragged, c.destination, *c.position));
                break;
            case Kind::area:
                wait(manager.areaDB.placeArea(c.dragged, *c.position));
                break;
            }
            return;
        }
        switch (c.kind) {
        case Kind::task:
        case Kind::section: {
            // The section that takes the drop; the page's project stands for its tasks in no section.
            const ProjectSection* section = SharedKey::allSections()->byId(c.destination);
            using S = ProjectSectionFeature;
            // An id that is no section becomes a "no section" of that id. This covers "P", where
            // the item goes first, and also "nowhere", where the drop must change nothing.
            S::State state(section ? *section : SectionDatabase::noSection(c.destination));
            if (c.kind == Kind::task) {
                // The drag keys are set by hand here, as the drag starts elsewhere and this
                // feature only receives the drop. Just the key of the dragged kind is filled; a
                // section also needs the one it was last over.
                SharedKey::draggedTasks().set({c.dragged});
            } else {
                SharedKey::draggedSections().set({c.dragged});
                SharedKey::sectionDropDestination().set(c.destination);
            }
            arch::TestStore<S> target(state, dependencies());
            // Only the changes named in the closures are checked; the order in the store is what
            // the table is about.
            target.setExhaustive(false);
            // The keys for sections must be cleared by the drop itself. For a task they are empty
            // already, and its own key is checked after the case.
            target.send(S::PerformDrop{}, [](S::State& s) {
                s.draggedSections.set({});
                s.sectionDropDestination.set(QString());
            });
            // Ends the drop's effects before the database is read for the result.
            target.finish();
            target.skipReceivedActions();
            break;
        }
        case Kind::project: {
            using R = ProjectRowFeature;
            // Unlike a section drop, this one is run by the row being dragged, not by the row
            // under it. The lookup is dereferenced, so the dragged project must be in the shared
            // list.
            arch::TestStore<R> row(R::State(*SharedKey::allProjects()->byId(c.dragged)), dependencies());
            row.setExhaustive(false);
            row.send(R::RowDragged{QPointF(4, 4)}, [&](R::State& s) {
                s.dragPosition.set(QPointF(4, 4));
                s.draggedProjects.set({c.dragged});
            });
            // Set between drag and drop, because PerformDrop reads where the row was last over. It
            // can be a project, an area or another row such as "today".
            SharedKey::dropDestination().set(c.destination);
            row.send(R::PerformDrop{}, [](R::State& s) {
                s.dragPosition.set(QPointF(0, 0));
                s.draggedProjects.set({});
                s.dropDestination.set(std::nullopt);
            });
            row.finish();
            break;
        }
        case Kind::area: {
            using A = AreaRowFeature;
            // Works as for projects: the dragged area's row performs the drop, and its id must be
            // in the shared list.
            arch::TestStore<A> row(A::State(*SharedKey::allAreas()->byId(c.dragged)), dependencies());
            row.setExhaustive(false);
            row.send(A::RowDragged{QPointF(4, 4)}, [&](A::State& s) {
                s.dragPosition.set(QPointF(4, 4));
                s.draggedAreas.set({c.dragged});
            });
            SharedKey::dropDestination().set(c.destination);
            row.send(A::PerformDrop{}, [](A::State& s) {
                s.dragPosition.set(QPointF(0, 0));
                s.draggedAreas.set({});
                s.dropDestination.set(std::nullopt);
            });
            row.finish();
            break;
        }
        }
    }

    // id -> (group, index) of the case's kind in a store.
    static QMap<QString, std::pair<QString, qint64>> records(ModelActorDatabase& store, Kind kind)
    {
        // Keyed by id, so the size of the map is the number of different records, which the test
        // uses to see that none is lost.
        QMap<QString, std::pair<QString, qint64>> out;
        switch (kind) {
        case Kind::task:
            for (const TaskDo& t : wait(store.fetchAllTasks()))
                out.insert(t.id, {t.sectionID, t.index});
            break;
        case Kind::section:
            for (const ProjectSection& s : wait(store.fetchSections()))
                out.insert(s.id, {s.projectID, s.index});
            break;
        case Kind::project:
            for (const Project& p : wait(store.fetchProjects()))
                out.insert(p.id, {p.areaID, p.index});
            break;
        case Kind::area:
            for (const Area& a : wait(store.fetchAreas()))
                out.insert(a.id, {QString(), a.index});
            break;
        }
        return out;
    }

    // Has the same form as records(), so the shared list and the store can be compared with a
    // plain ==.
    static QMap<QString, std::pair<QString, qint64>> shared(Kind kind)
    {
        QMap<QString, std::pair<QString, qint64>> out;
        switch (kind) {
        case Kind::task:
            for (const TaskDo& t : SharedKey::allTasks().value())
                out.insert(t.id, {t.sectionID, t.index});
            break;
        case Kind::section:
            for (const ProjectSection& s : SharedKey::allSections().value())
                out.insert(s.id, {s.projectID, s.index});
            break;
        case Kind::project:
            for (const Project& p : SharedKey::allProjects().value())
                out.insert(p.id, {p.areaID, p.index});
            break;
        case Kind::area:
            for (const Area& a : SharedKey::allAreas().value())
                if (a.id != AreaDatabase::noAreaID)
                    out.insert(a.id, {QString(), a.index});
            break;
        }
        return out;
    }

    // Per group, the ids in index order; empty when a group's indexes are not
    // dense (0, 1, 2, ...; the areas from 1, after the No Area entry) and unique.
    static QMap<QString, QStringList> lists(const QMap<QString, std::pair<QString, qint64>>& records, Kind kind,
                                            QString* fault)
    {
        // The inner map sorts by index, which puts the ids in order whatever order the records
        // come in.
        QMap<QString, QMap<qint64, QString>> byIndex;
        for (auto r = records.cbegin(); r != records.cend(); ++r) {
            // Noted before the insert, because the insert replaces the id already held at that
            // index and the clash would no longer show.
            if (byIndex[r->first].contains(r->second))
                *fault += QStringLiteral(" index %1 twice in '%2'").arg(r->second).arg(r->first);
            byIndex[r->first].insert(r->second, r.key());
        }
        QMap<QString, QStringList> out;
        const qint64 base = kind == Kind::area ? 1 : 0;
        // A group without records has no entry here, so a list emptied by a drop must be left out
        // of the expected result, not given as empty.
        for (auto g = byIndex.cbegin(); g != byIndex.cend(); ++g) {
            qint64 expected = base;
            // The expected index goes up by one per entry and is not reset after a gap: with 0, 2,
            // 3 both 2 and 3 are reported. The ids are appended all the same.
            for (auto e = g->cbegin(); e != g->cend(); ++e, ++expected) {
                if (e.key() != expected)
                    *fault += QStringLiteral(" gap in '%1' at %2").arg(g.key()).arg(e.key());
                out[g.key()].append(*e);
            }
        }
        return out;
    }
};

TEST_F(DropTable, EveryDropLeavesDenseUniqueIndexesLosesNothingAndIsStored)
{
    using K = Kind;
    // These four lists serve as the start of most cases and also as the expected end where a drop
    // must change nothing.
    const QMap<QString, QStringList> page{{"P", {"p0"}}, {"T", {"t0", "t1", "t2"}}, {"R", {"r0", "r1", "r2"}}};
    const QMap<QString, QStringList> sections{{"P", {"A", "B", "C", "D"}}, {"Q", {"X", "Y"}}};
    const QMap<QString, QStringList> sidebar{{"H", {"a", "b", "c"}}, {"W", {"w"}}};
    const QMap<QString, QStringList> areas{{"", {"A1", "A2", "A3"}}};
    // In the first row r1 leaves R and goes to the top of T: T becomes r1 0, t0 1, t1 2, t2 3, and
    // in R r2 moves from 2 to 1. Rows with "@" start with gaps or shared indexes and must come out
    // dense as well. Positions outside the list are brought into it: 99 means the end, -3 the
    // start. For areas, position 0 means the first real place, which is stored as index 1.
    const QList<DropCase> cases = {
        // Tasks dropped on a section go to its top.
        {"task into another section", K::task, page, "r1", "T", {},
         {{"P", {"p0"}}, {"T", {"r1", "t0", "t1", "t2"}}, {"R", {"r0", "r2"}}}},
        {"task onto its own section", K::task, page, "t2", "T", {},
         {{"P", {"p0"}}, {"T", {"t2", "t0", "t1"}}, {"R", {"r0", "r1", "r2"}}}},
        {"task from the top onto its own section", K::task, page, "t0", "T", {}, page},
        {"task into an empty section", K::task, page, "t1", "E", {},
         {{"P", {"p0"}}, {"E", {"t1"}}, {"T", {"t0", "t2"}}, {"R", {"r0", "r1", "r2"}}}},
        {"task back into no section", K::task, page, "t1", "P", {},
         {{"P", {"t1", "p0"}}, {"T", {"t0", "t2"}}, {"R", {"r0", "r1", "r2"}}}},
        {"task with gaps in the stored indexes", K::task,
         {{"T", {"t0@0", "t1@4", "t2@4"}}, {"R", {"r0@3", "r1@9"}}}, "r1", "T", {},
         {{"T", {"r1", "t0", "t1", "t2"}}, {"R", {"r0"}}}},
        {"unknown task", K::task, page, "nothing", "T", {}, page},
        {"task past the end", K::task, page, "t0", "R", 99,
         {{"P", {"p0"}}, {"T", {"t1", "t2"}}, {"R", {"r0", "r1", "r2", "t0"}}}},
        {"task before the start", K::task, page, "t2", "T", -3,
         {{"P", {"p0"}}, {"T", {"t2", "t0", "t1"}}, {"R", {"r0", "r1", "r2"}}}},
        // Sections land right after the section they were last over.
        {"section after a later one", K::section, sections, "A", "C", {}, {{"P", {"B", "C", "A", "D"}}, {"Q", {"X", "Y"}}}},
        {"section after an earlier one", K::section, sections, "D", "A", {}, {{"P", {"A", "D", "B", "C"}}, {"Q", {"X", "Y"}}}},
        {"section onto itself", K::section, sections, "B", "B", {}, sections},
        {"section first, after no section", K::section, sections, "C", "P", {},
         {{"P", {"C", "A", "B", "D"}}, {"Q", {"X", "Y"}}}},
        {"section last", K::section, sections, "A", "D", {}, {{"P", {"B", "C", "D", "A"}}, {"Q", {"X", "Y"}}}},
        {"section into another project", K::section, sections, "A", "X", {},
         {{"P", {"B", "C", "D"}}, {"Q", {"X", "A", "Y"}}}},
        {"section into an empty project", K::section, {{"P", {"A", "B"}}}, "A", "Q", {}, {{"P", {"B"}}, {"Q", {"A"}}}},
        {"section with gaps in the stored indexes", K::section, {{"P", {"A@0", "B@4", "C@4", "D@9"}}}, "B", "D", {},
         {{"P", {"A", "C", "D", "B"}}}},
        {"section after an unknown one", K::section, sections, "A", "nowhere", {}, sections},
        {"section past the end", K::section, sections, "A", "P", 99, {{"P", {"B", "C", "D", "A"}}, {"Q", {"X", "Y"}}}},
        // Projects land right after a project row, or first on an area row.
        {"project after a later one", K::project, sidebar, "a", "b", {}, {{"H", {"b", "a", "c"}}, {"W", {"w"}}}},
        {"project after the last", K::project, sidebar, "a", "c", {}, {{"H", {"b", "c", "a"}}, {"W", {"w"}}}},
        {"project where it is", K::project, sidebar, "c", "b", {}, sidebar},
        {"project onto itself", K::project, sidebar, "b", "b", {}, sidebar},
        {"project first on its area's row", K::project, sidebar, "c", "H", {}, {{"H", {"c", "a", "b"}}, {"W", {"w"}}}},
        {"project after one of another area", K::project, sidebar, "b", "w", {}, {{"H", {"a", "c"}}, {"W", {"w", "b"}}}},
        {"project into an empty area", K::project, sidebar, "a", "E", {},
         {{"H", {"b", "c"}}, {"W", {"w"}}, {"E", {"a"}}}},
        {"project onto the Today row", K::project, sidebar, "a", "today", {}, sidebar},
        {"project with gaps in the stored indexes", K::project, {{"H", {"a@0", "b@0", "c@5"}}}, "a", "c", {},
         {{"H", {"b", "c", "a"}}}},
        {"project past the end", K::project, sidebar, "a", "W", 99, {{"H", {"b", "c"}}, {"W", {"w", "a"}}}},
        // Areas land right after the area row they were dropped on.
        {"area after a later one", K::area, areas, "A1", "A3", {}, {{"", {"A2", "A3", "A1"}}}},
        {"area after an earlier one", K::area, areas, "A3", "A1", {}, {{"", {"A1", "A3", "A2"}}}},
        {"area onto itself", K::area, areas, "A2", "A2", {}, areas},
        {"area onto a project row", K::area, areas, "A2", "a", {}, areas},
        {"area with gaps in the stored indexes", K::area, {{"", {"A1@1", "A2@5", "A3@5", "A4@12"}}}, "A4", "A2", {},
         {{"", {"A1", "A2", "A4", "A3"}}}},
        {"area past the end", K::area, areas, "A1", "", 99, {{"", {"A2", "A3", "A1"}}}},
        {"area first", K::area, areas, "A3", "", 0, {{"", {"A3", "A1", "A2"}}}},
    };
    for (const DropCase& c : cases) {
        // Adds the case's name to each failure. The checks are EXPECTs, so one failing case does
        // not stop the others.
        SCOPED_TRACE(c.name);
        store(c);
        // Counted after seeding and before the drop, over all groups, so a move between groups
        // leaves it the same.
        const qsizetype count = records(*db, c.kind).size();
        drop(c);
        QString fault;
        // Must run before the check of fault, which it fills. The lists alone would not show a
        // gap: indexes 0 and 2 give the same order of ids as 0 and 1.
        EXPECT_EQ(lists(records(*db, c.kind), c.kind, &fault), c.after);
        EXPECT_EQ(fault, QString());
        EXPECT_EQ(records(*db, c.kind).size(), count) << "nothing lost";
        EXPECT_EQ(shared(c.kind), records(*db, c.kind)) << "the shared list follows the store";
        // Opened on the same path while db is still open, so it shows what reached the file and
        // not just what the first store holds in memory.
        auto again = StoreTest::openStore(db->configuration().path);
        EXPECT_EQ(records(*again, c.kind), records(*db, c.kind)) << "a re-opened store agrees";
        // No drag key is left behind.
        EXPECT_TRUE(SharedKey::draggedTasks()->isEmpty());
        // The keys are shared and outlive the feature's store, so one left set would be taken for
        // a running drag in the next case. All of them are checked for each kind, not only the
        // kind's own.
        EXPECT_TRUE(SharedKey::draggedSections()->isEmpty());
        EXPECT_TRUE(SharedKey::sectionDropDestination()->isEmpty());
        EXPECT_TRUE(SharedKey::taskDropDestination()->isEmpty());
        EXPECT_TRUE(SharedKey::draggedProjects()->isEmpty());
        EXPECT_TRUE(SharedKey::draggedAreas()->isEmpty());
        // This key is an optional, so "nothing" is nullopt here and not an empty string.
        EXPECT_FALSE(SharedKey::dropDestination().value());
    }
}

} // namespace
