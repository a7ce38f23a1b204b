/*
 * Checks which tasks a day's list selects, how they are gathered into project groups, how those
 * groups are brought up to date after a few writes, and which date spans are read ahead. The tests
 * build tasks around one fixed moment in one fixed time zone, pass them with a DayTaskFilter to
 * groupDayTasks and read back ids. Grouping afresh is the yardstick for the two incremental
 * functions: regroupChangedTasks may give up and return nothing, while regroupTasks returns the
 * names of the touched groups. Both change the groups handed to them, so the table tests pass a
 * copy and keep the earlier groups for comparison.
 */
#include "Data/Cases/Builders.h"
#include "Today/TodayDisplayOption.h"
#include "Today/TodayFeature.h"
#include "Today/TodayTasks/DayTaskGrouping.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// Day borders depend on the zone, so it is fixed here and handed to each filter; the machine's own
// zone would move tasks near midnight to another day.
const QTimeZone kZone("America/New_York");

// Reads day and time as wall-clock time in kZone. The default noon keeps a task well away from
// both midnights, so the tests about day borders pass a time of their own.
Date at(QDate day, QTime time = QTime(12, 0))
{
    return Date::fromQDateTime(QDateTime(day, time, kZone));
}

// Saturday 2026-03-14, 10:00 in New York (weeks from Sunday in en_US).
const QDate kToday(2026, 3, 14);
// Two hours before the default noon: a deadline of at(kToday) is still ahead at this moment, yet
// the filter table expects it under overdue, which shows that deadlines count by day and not by
// moment.
const Date kNow = at(kToday, QTime(10, 0));

// Sets the three dates the filters look at. A missing date stays nullopt, which differs from a
// date far away: a task with no dates is expected under allTasks alone. The project defaults to
// the one that shown() knows.
TaskDo task(const QString& id, std::optional<Date> start, std::optional<Date> deadline = std::nullopt,
            std::optional<Date> reminder = std::nullopt, const QString& project = QStringLiteral("P"))
{
    TaskDo t = Build::task(id, project);
    t.startDate = start;
    t.deadline = deadline;
    t.reminder = reminder;
    return t;
}

// Runs the filter through the real grouping and flattens the groups to ids. The one project passed
// is P, so a task of another project can drop out for want of a group even when its dates fit.
// `date` is the day looked at, while the current moment stays kNow.
QStringList shown(const arch::IdentifiedArray<TaskDo>& tasks, const QString& option, Date date = kNow)
{
    const arch::IdentifiedArray<Area> areas{Build::area("noArea", 0)};
    const arch::IdentifiedArray<Project> projects{Build::project("P", 0, "noArea")};
    QStringList ids;
    for (const auto& group : groupDayTasks(areas, projects, tasks, DayTaskFilter{option, date, kNow, kZone}))
        for (const TaskDo& t : group.tasks)
            ids.append(t.id);
    return ids;
}

// One task and the full set of options that must list it. An option missing from listedUnder is
// therefore a claim too: the task must not show there.
struct FilterCase {
    const char* name;
    TaskDo task;
    QStringList listedUnder; // of today, tomorrow, thisWeek, overdue, allTasks
};

TEST(DayTaskFilter, EachOptionListsWhatItsTitleSays)
{
    const QDate d = kToday;
    // Starts and deadlines are weighed by calendar day. A start on 21 March at 23:00 is in the
    // week that begins on 14 March, and one on 22 March at 00:00 is out. Reminders are weighed by
    // moment: 09:59 has gone by at 10:00, 10:01 has not. Tomorrow takes a deadline on that day
    // from a task that also has a start date; with the deadline alone the task shows in thisWeek
    // and not in tomorrow, though today does take a task with just a deadline.
    const QList<FilterCase> cases = {
        {"start today at midnight", task("a", at(d, QTime(0, 0))), {"today", "thisWeek", "allTasks"}},
        {"start today just before midnight", task("a", at(d, QTime(23, 59, 59))), {"today", "thisWeek", "allTasks"}},
        {"start tomorrow at midnight", task("a", at(d.addDays(1), QTime(0, 0))), {"tomorrow", "thisWeek", "allTasks"}},
        {"no dates at all", task("a", std::nullopt), {"allTasks"}},
        {"deadline today, no start", task("a", std::nullopt, at(d)), {"today", "thisWeek", "overdue", "allTasks"}},
        {"deadline tomorrow, no start", task("a", std::nullopt, at(d.addDays(1))), {"thisWeek", "allTasks"}},
        {"deadline tomorrow, start in a month", task("a", at(d.addDays(30)), at(d.addDays(1))),
         {"tomorrow", "thisWeek", "allTasks"}},
        // The week is the days the option's subtitle names, today through the seventh day.
        {"start in three days (past the locale's week end)", task("a", at(d.addDays(3))), {"thisWeek", "allTasks"}},
        {"start on the seventh day", task("a", at(d.addDays(7), QTime(23, 0))), {"thisWeek", "allTasks"}},
        {"start on the eighth day", task("a", at(d.addDays(8), QTime(0, 0))), {"allTasks"}},
        {"deadline in four days", task("a", at(d.addDays(20)), at(d.addDays(4))), {"thisWeek", "allTasks"}},
        {"deadline on the seventh day", task("a", at(d.addDays(10)), at(d.addDays(7))), {"thisWeek", "allTasks"}},
        // Overdue: a deadline today or earlier, a start on an earlier day, or a reminder gone by.
        {"deadline yesterday", task("a", std::nullopt, at(d.addDays(-1))), {"overdue", "allTasks"}},
        {"deadline a year ago", task("a", at(d.addDays(40)), at(d.addDays(-365))), {"overdue", "allTasks"}},
        {"started yesterday", task("a", at(d.addDays(-1), QTime(23, 59))), {"overdue", "allTasks"}},
        {"reminder a minute ago", task("a", at(d.addDays(9)), std::nullopt, kNow.addingTimeInterval(-60)),
         {"overdue", "allTasks"}},
        {"reminder in a minute", task("a", at(d.addDays(9)), std::nullopt, kNow.addingTimeInterval(60)), {"allTasks"}},
    };
    // The same order as in listedUnder, because the lists are compared element by element. A new
    // option needs a place here and in the rows that it lists.
    const QStringList options = {"today", "tomorrow", "thisWeek", "overdue", "allTasks"};
    // Each task goes alone through the five options, so a non-empty result means that this very
    // task was let through, and the rows can share the id "a".
    for (const FilterCase& c : cases) {
        QStringList listed;
        for (const QString& option : options)
            if (!shown({c.task}, option).isEmpty())
                listed.append(option);
        EXPECT_EQ(listed, c.listedUnder) << c.name;
    }
}

// The tasks here start today, so their date would let them into today and thisWeek; what keeps
// them out must be another field. A start with a time of day keeps a task out of allTasks as well,
// while a recurrence still lets it in there.
TEST(DayTaskFilter, TimedRepeatingFinishedAndUnknownTasksStayOut)
{
    TaskDo timed = task("timed", at(kToday));
    timed.startDateIncludesTime = true;
    TaskDo repeating = task("repeating", at(kToday));
    repeating.recurrence = Recurrence::fromStartDate(RecurrenceType::daily, at(kToday), 1);
    // Finished and deleted tasks are told by their project id, "completed" or "deleted". Like
    // "gone", neither is among the projects that shown() passes, so no group can take them.
    const TaskDo done = task("done", at(kToday), std::nullopt, std::nullopt, "completed");
    const TaskDo deleted = task("deleted", at(kToday), std::nullopt, std::nullopt, "deleted");
    const TaskDo orphan = task("orphan", at(kToday), std::nullopt, std::nullopt, "gone");
    const arch::IdentifiedArray<TaskDo> tasks{timed, repeating, done, deleted, orphan};
    for (const char* option : {"today", "overdue", "thisWeek"})
        EXPECT_TRUE(shown(tasks, option).isEmpty()) << option;
    EXPECT_EQ(shown(tasks, "allTasks"), QStringList{"repeating"}) << "a repetition only under All Tasks";
    EXPECT_EQ(shown({task("a", at(kToday))}, "nonsense"), QStringList{"a"}) << "an unknown option reads as today";
}

// A group lists its project's tasks as the project page does (no section
// first, then the sections in order, each by index), however `allTasks`
// holds them: in memory a new task at the top is last in the array, after a
// reload it is first; the list shows it on top both times. An index that
// changes in place moves the task in the list.
TEST(DayTaskGrouping, TasksOfAGroupFollowTheirSectionsAndIndexesNotTheArray)
{
    const arch::IdentifiedArray<Area> areas{Build::area("noArea", 0)};
    const arch::IdentifiedArray<Project> projects{Build::project("P", 0, "noArea")};
    // Held in reverse of their indexes, so that a grouping which followed the array instead of the
    // index would put late0 before early0.
    const arch::IdentifiedArray<ProjectSection> sections{Build::section("late", "P", 2), Build::section("early", "P", 1)};
    // A sectionID equal to the project's own id means that the task is in no section; those tasks
    // come before the ones in real sections.
    const auto placed = [](const QString& id, const QString& section, qint64 index) {
        TaskDo t = task(id, at(kToday));
        t.sectionID = section;
        t.index = index;
        return t;
    };
    // The array begins with late0 and ends with new0. The expected order first takes the tasks
    // without a section by index (new0 at 0, old1 at 1, old2 at 2), then early0 of the section
    // with index 1, then late0 of the one with index 2.
    const arch::IdentifiedArray<TaskDo> inMemory{placed("late0", "late", 0), placed("old1", "P", 1),
                                                 placed("early0", "early", 0), placed("old2", "P", 2),
                                                 placed("new0", "P", 0)};
    const DayTaskFilter filter{"today", kNow, kNow, kZone};
    // Reads the first group alone, which is enough because the five tasks belong to P. It needs at
    // least one group, since first() has nothing to return for an empty array.
    const auto ids = [](const arch::IdentifiedArray<ProjectTasksListFeature::State>& groups) {
        QStringList out;
        for (const TaskDo& t : groups.first().tasks)
            out << t.id;
        return out;
    };
    const QStringList expected{"new0", "old1", "old2", "early0", "late0"};
    EXPECT_EQ(ids(groupDayTasks(areas, projects, inMemory, filter, sections)), expected);
    arch::IdentifiedArray<TaskDo> reloaded = inMemory;
    // Orders by index across sections, as after a reload. late0, early0 and new0 tie at 0, but
    // they lie in different sections, so the order among them here has no effect on the expected
    // list.
    reloaded.sort([](const TaskDo& a, const TaskDo& b) { return a.index < b.index; });
    EXPECT_EQ(ids(groupDayTasks(areas, projects, reloaded, filter, sections)), expected);

    auto groups = groupDayTasks(areas, projects, inMemory, filter, sections);
    arch::IdentifiedArray<TaskDo> moved = inMemory;
    // With index 3 new0 belongs after old2, so its place within the group changes although its
    // position in the array, 4, does not. That position is what the next call receives as the
    // changed one.
    moved.update("new0", [](TaskDo& t) { t.index = 3; });
    // The groups are changed in place, from the tasks before and after plus the changed positions.
    // An empty optional means that the edit could not be placed and the caller must group afresh;
    // an empty list means that no group had to change.
    const std::optional<QStringList> touched = regroupChangedTasks(groups, inMemory, moved, {4}, filter);
    // Either the groups are made afresh, or the regrouped ones equal them.
    EXPECT_TRUE(!touched || groups == groupDayTasks(areas, projects, moved, filter, sections))
        << "a changed index is not kept in place";
}

// Groups are ordered by the area's index first and the project's index second, which is why slides
// (0) comes before report (1) inside work. A project whose area is not in the list gets no group,
// so the task of stray disappears.
TEST(DayTaskGrouping, GroupsFollowAreaThenProjectOrderWithTheInboxFirst)
{
    // Areas out of index order in the shared list, two with the same index.
    const arch::IdentifiedArray<Area> areas{Build::area("work", 2), Build::area("home", 1), Build::area("noArea", 0),
                                            Build::area("gym", 1)};
    // A stored project that carries the inbox's id, placed under home. Its group must still come
    // first and hold the built-in project value, not this title or this area.
    Project ownInbox = Build::project("inbox", 0, "home");
    ownInbox.title = "Not the built-in inbox";
    const arch::IdentifiedArray<Project> projects{
        Build::project("report", 1, "work"), Build::project("slides", 0, "work"), Build::project("garden", 0, "home"),
        Build::project("loose", 0, "noArea"), Build::project("lifting", 0, "gym"), Build::project("stray", 0, "nowhere"),
        ownInbox};
    // The running size becomes part of the id, which keeps the two tasks of report apart as
    // report-0 and report-7; with equal ids the second would not count as a task of its own.
    arch::IdentifiedArray<TaskDo> tasks;
    for (const char* project : {"report", "stray", "slides", "lifting", "garden", "loose", "inbox", "report"})
        tasks.set(task(QStringLiteral("%1-%2").arg(project).arg(tasks.size()), at(kToday), std::nullopt, std::nullopt,
                       project));
    const auto groups = groupDayTasks(areas, projects, tasks, DayTaskFilter{"today", kNow, kNow, kZone});
    QStringList order;
    for (const auto& group : groups)
        order.append(group.id + QStringLiteral(":") + QString::number(group.tasks.size()));
    // noArea has index 0, so loose follows the inbox. home and gym tie at 1 and keep their order
    // in the list, garden before lifting. work comes last with index 2.
    EXPECT_EQ(order, (QStringList{"inbox:1", "loose:1", "garden:1", "lifting:1", "slides:1", "report:2"}));
    EXPECT_EQ(groups.first().project, Project::fromBaseProjectID("inbox")) << "the built-in inbox value";
    EXPECT_EQ(groups.last().tasks.first().id, "report-0") << "tasks keep the order of allTasks";

    EXPECT_TRUE(groupDayTasks({}, {}, {task("x", at(kToday), std::nullopt, std::nullopt, "inbox")},
                              DayTaskFilter{"today", kNow, kNow, kZone})
                    .contains("inbox"))
        << "with no areas the inbox still groups";
}

// An edit of a few tasks in place brings the groups where grouping afresh would, touching only
// the groups it names; an edit it cannot place says so.
TEST(DayTaskGrouping, AnEditInPlaceRegroupsOnlyItsGroupsAsGroupingAfreshWould)
{
    const arch::IdentifiedArray<Area> areas{Build::area("noArea", 0)};
    const arch::IdentifiedArray<Project> projects{Build::project("P", 0, "noArea"), Build::project("Q", 1, "noArea")};
    const DayTaskFilter filter{"today", kNow, kNow, kZone};
    // Twenty of these tasks start today: t0, t20 up to t180 are the ten of Q, and t10, t30 up to
    // t190 are the ten of P. The rest can be edited without showing in a group.
    arch::IdentifiedArray<TaskDo> before;
    // 200 tasks over several chunks: every tenth on today, in P or Q; the others next month.
    for (int i = 0; i < 200; ++i)
        before.set(task(QStringLiteral("t%1").arg(i), at(kToday.addDays(i % 10 ? 30 : 0)), std::nullopt, std::nullopt,
                        i % 20 ? "P" : "Q"));
    before.set(task("done", at(kToday), std::nullopt, std::nullopt, "completed"));
    // Wraps a change to one task as a change to the whole array. The id and the change are
    // captured by value because the returned function runs later, when the table is walked.
    auto edit = [](const QString& id, auto change) {
        return [id, change](arch::IdentifiedArray<TaskDo>& tasks) { tasks.update(id, change); };
    };
    auto retitle = [](TaskDo& t) { t.title = "Retitled"; };
    auto moveAway = [](TaskDo& t) { t.startDate = at(kToday.addDays(40)); };
    // The expected names keep apart two outcomes that look alike: an empty list says that the
    // groups already stand as they should, no list at all says that they must be made anew.
    struct Case {
        const char* name;
        std::function<void(arch::IdentifiedArray<TaskDo>&)> change;
        std::optional<QStringList> touched; // none: grouped afresh
    };
    // Retitling or leaving the day can be done inside an existing group. Coming onto the day or
    // changing project needs a place found among other tasks, and there this function is expected
    // to decline. Names come in the order of the changed positions: t20 of Q lies before t30 of P,
    // hence Q then P, although P's group stands first.
    const QList<Case> cases = {
        {"a listed task retitled", edit("t10", retitle), QStringList{"P"}},
        {"an unlisted task retitled", edit("t11", retitle), QStringList{}},
        {"a task of a completed project retitled", edit("done", retitle), QStringList{}},
        {"a listed task leaves the day", edit("t10", moveAway), QStringList{"P"}},
        {"the tasks of a group leave it empty",
         [&](arch::IdentifiedArray<TaskDo>& tasks) {
             // Steps through t0, t20 up to t180, which are exactly the tasks of Q that start
             // today, so nothing of that group is left.
             for (int i = 0; i < 200; i += 20)
                 edit(QStringLiteral("t%1").arg(i), moveAway)(tasks);
         },
         QStringList{"Q"}},
        {"edits in two groups", [&](arch::IdentifiedArray<TaskDo>& tasks) {
             edit("t20", retitle)(tasks);
             edit("t30", retitle)(tasks);
         }, QStringList{"Q", "P"}},
        {"a task comes onto the day", edit("t11", [](TaskDo& t) { t.startDate = at(kToday); }), std::nullopt},
        {"a listed task changes project", edit("t10", [](TaskDo& t) { t.projectID = "Q"; }), std::nullopt},
    };
    const auto groupsBefore = groupDayTasks(areas, projects, before, filter);
    for (const Case& c : cases) {
        arch::IdentifiedArray<TaskDo> after = before;
        c.change(after);
        // The edits keep the array's length and order, so positions in `after` and `before` speak
        // of the same tasks. The result is optional and must be checked before it is dereferenced
        // below.
        const auto changed = after.changedPositions(before, 32);
        ASSERT_TRUE(changed) << c.name;
        // A new copy for each case, since regrouping writes into it and groupsBefore must stay as
        // the state from which the next case starts.
        auto groups = groupsBefore;
        const auto touched = regroupChangedTasks(groups, before, after, *changed, filter);
        EXPECT_EQ(touched, c.touched) << c.name;
        // Without a result there is nothing to compare: the groups are then not promised to be
        // current, and the caller has to build them again.
        if (touched) {
            EXPECT_EQ(groups, groupDayTasks(areas, projects, after, filter)) << c.name;
            for (const auto& group : groupsBefore) {
                // A group that is not named must equal its earlier value. Named ones are skipped
                // before the lookup is dereferenced, so Q, which one case empties, need not be
                // there any more.
                if (!touched->contains(group.id)) {
                    EXPECT_EQ(*groups.byId(group.id), group) << c.name << ": " << group.id.toStdString();
                }
            }
        }
    }
    // Another day's filter, or another option, selects otherwise; a later moment of the same day does not.
    EXPECT_TRUE(filter.selectsAs(DayTaskFilter{"today", kNow.addingTimeInterval(3600), kNow, kZone}));
    EXPECT_FALSE(filter.selectsAs(DayTaskFilter{"today", at(kToday.addDays(1)), kNow, kZone}));
    EXPECT_FALSE(filter.selectsAs(DayTaskFilter{"overdue", kNow, kNow, kZone}));
    // The day looked at is the same in both filters and just the current moment moves to 15 March.
    // That alone changes what thisWeek selects, as its seven days ahead are counted from now.
    const DayTaskFilter week{"thisWeek", kNow, kNow, kZone};
    EXPECT_FALSE(week.selectsAs(DayTaskFilter{"thisWeek", kNow, at(kToday.addDays(1)), kZone})) << "the week moved on";
}

// Any few writes (a task coming onto the day or leaving it, an add, a removal, a
// check-off, a move in the list, a new project's first task) bring the groups where
// grouping afresh would, and touch only the groups they name.
TEST(DayTaskGrouping, AFewWritesOfAnyKindRegroupOnlyTheirGroupsAsGroupingAfreshWould)
{
    const arch::IdentifiedArray<Area> areas{Build::area("noArea", 0), Build::area("home", 1)};
    // N has no tasks at first, so its first task calls for a new group. lost names an area that is
    // not in the list, so tasks added to it must leave the groups alone.
    const arch::IdentifiedArray<Project> projects{Build::project("P", 0, "noArea"), Build::project("Q", 1, "noArea"),
                                                  Build::project("H", 0, "home"), Build::project("N", 2, "noArea"),
                                                  Build::project("lost", 0, "no such area")};
    ProjectSection second = Build::section("P-second", "P", 1);
    ProjectSection first = Build::section("P-first", "P", 0);
    // The section with index 1 stands before the one with index 0, so following the array would
    // give another order than following the indexes.
    const arch::IdentifiedArray<ProjectSection> sections{second, first};
    const DayTaskFilter filter{"today", kNow, kNow, kZone};
    arch::IdentifiedArray<TaskDo> before;
    // 300 tasks over several chunks: every tenth on today, in P (two sections and none), Q, H or the inbox.
    const QStringList homes{"P", "Q", "H", "inbox"};
    // Runs of ten share a project: t0 to t9 are in P, t10 to t19 in Q, t20 to t29 in H, t30 to t39
    // in the inbox, then P again from t40. The first of each run starts today, which makes 30
    // listed tasks.
    for (int i = 0; i < 300; ++i) {
        TaskDo t = task(QStringLiteral("t%1").arg(i), at(kToday.addDays(i % 10 ? 30 : 0)), std::nullopt, std::nullopt,
                        homes[(i / 10) % 4]);
        // Among the listed tasks of H, t140 gets 980 % 13 = 5. t101, which a case below brings
        // onto the day, gets 707 % 13 = 5 as well, so it has to be placed beside a task with the
        // same index.
        t.index = (i * 7) % 13; // ties among tasks of one list
        if (t.projectID == "P")
            t.sectionID = i % 3 == 0 ? "P" : (i % 3 == 1 ? "P-first" : "P-second");
        before.set(t);
    }
    auto edit = [](const QString& id, auto change) {
        return [id, change](arch::IdentifiedArray<TaskDo>& tasks) { tasks.update(id, change); };
    };
    auto ontoToday = [](TaskDo& t) { t.startDate = at(kToday); };
    // Remembers the project before overwriting it; in the other order beforeDoneProjectID would
    // hold "completed". The new project id is what takes the task out of its group.
    auto checkOff = [](TaskDo& t) {
        t.beforeDoneProjectID = t.projectID;
        t.projectID = t.sectionID = "completed";
        t.done = true;
    };
    auto added = [](const QString& id, const QString& project, qint64 index) {
        TaskDo t = task(id, at(kToday), std::nullopt, std::nullopt, project);
        t.index = index;
        return t;
    };
    // touched is a plain list here, because this way of regrouping places any of the writes below
    // itself and has no outcome that asks for grouping afresh.
    struct Case {
        const char* name;
        std::function<void(arch::IdentifiedArray<TaskDo>&)> change;
        QStringList touched;
    };
    // A write names the group the task leaves and the one it enters: t40 going from P to Q gives
    // both. Moving t10 within the array names Q although no field changes, since array order can
    // decide between tasks with equal indexes. With several writes the names follow the tasks'
    // positions: t11 (Q), t30 (inbox), then the added one (H).
    const QList<Case> cases = {
        {"a task comes onto the day", edit("t11", ontoToday), {"Q"}},
        {"a task comes into a section", edit("t41", ontoToday), {"P"}},
        {"one with a tie comes in", edit("t101", ontoToday), {"H"}},
        {"a listed task is checked off", edit("t10", checkOff), {"Q"}},
        {"a listed task leaves the day", edit("t20", [](TaskDo& t) { t.startDate = at(kToday.addDays(3)); }), {"H"}},
        {"a listed task changes section", edit("t40", [](TaskDo& t) { t.sectionID = "P-second"; }), {"P"}},
        {"a listed task changes index", edit("t80", [](TaskDo& t) { t.index = 99; }), {"P"}},
        {"a listed task changes project", edit("t40", [](TaskDo& t) { t.projectID = t.sectionID = "Q"; }), {"P", "Q"}},
        {"a task added at the end", [&](auto& tasks) { tasks.set(added("new", "Q", 0)); }, {"Q"}},
        {"a task added at the front", [&](auto& tasks) { tasks.insert(0, added("front", "Q", 5)); }, {"Q"}},
        {"a listed task removed", [](auto& tasks) { tasks.remove("t30"); }, {"inbox"}},
        {"a listed task moved in the list", [](auto& tasks) { tasks.move(tasks.indexOf("t10"), 250); }, {"Q"}},
        {"the first task of a project without a group", [&](auto& tasks) { tasks.set(added("n1", "N", 0)); }, {"N"}},
        {"a task of a project in no listed area", [&](auto& tasks) { tasks.set(added("l1", "lost", 0)); }, {}},
        {"a task added to the completed list", [&](auto& tasks) { tasks.set(added("c1", "completed", 0)); }, {}},
        {"every task of a group leaves it",
         [&](auto& tasks) {
             // t20, t60 up to t260 are the seven listed tasks of H. Others of H, such as t21, stay
             // in the array but start next month, so the group is left with nothing to show.
             for (int i = 20; i < 300; i += 40)
                 tasks.remove(QStringLiteral("t%1").arg(i));
         },
         {"H"}},
        {"writes of several kinds at once",
         [&](auto& tasks) {
             edit("t11", ontoToday)(tasks);
             edit("t30", checkOff)(tasks);
             tasks.set(added("new", "H", 1));
         },
         {"Q", "inbox", "H"}},
    };
    const auto groupsBefore = groupDayTasks(areas, projects, before, filter, sections);
    for (const Case& c : cases) {
        arch::IdentifiedArray<TaskDo> after = before;
        c.change(after);
        // Compares arrays whose lengths and order may differ, which positions alone could not
        // describe once a task is added, removed or moved. The result is optional, so it is
        // checked before use.
        const auto difference = after.differenceFrom(before, 32);
        ASSERT_TRUE(difference) << c.name;
        auto groups = groupsBefore;
        // Areas, projects and sections are passed as well, because the first task of N needs a
        // group that does not exist yet and must be put at its place among the others.
        const QStringList touched = regroupTasks(groups, before, after, *difference, filter, areas, projects, sections);
        EXPECT_EQ(touched, c.touched) << c.name;
        const auto afresh = groupDayTasks(areas, projects, after, filter, sections);
        // Goes from coarse to fine, so that a failure tells what went wrong: the groups and their
        // order, then the task ids inside each, then full equality. A group that is absent reads
        // as an empty list instead of dereferencing null.
        EXPECT_EQ(groups.ids(), afresh.ids()) << c.name;
        for (const auto& group : afresh)
            EXPECT_EQ(groups.byId(group.id) ? groups.byId(group.id)->tasks.ids() : QStringList{}, group.tasks.ids())
                << c.name << ": " << group.id.toStdString();
        EXPECT_EQ(groups, afresh) << c.name;
        for (const auto& group : groupsBefore) {
            if (!touched.contains(group.id)) {
                EXPECT_EQ(*groups.byId(group.id), group) << c.name << ": " << group.id.toStdString();
            }
        }
    }
}

TEST(TodayDisplayOption, RawValuesTitlesAndSubtitles)
{
    // Raw values are matched exactly: another case or a leading space gives no option, where the
    // filter above reads an unknown name as today.
    EXPECT_EQ(TodayDisplayOptions::fromRawValue("thisWeek"), TodayDisplayOption::thisWeek);
    EXPECT_FALSE(TodayDisplayOptions::fromRawValue("ThisWeek"));
    EXPECT_FALSE(TodayDisplayOptions::fromRawValue(" today"));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        QDate day;
        TodayDisplayOption option;
        std::optional<QString> subtitle;
    };
    // The week's subtitle runs from the day to the day seven later: 14 December gives 21 December,
    // and 28 December gives 4 January. The month is written once when both ends share it and twice
    // when they do not. Options that name no span have no subtitle, which differs from an empty
    // one.
    const QList<Case> cases = {
        {QDate(2026, 12, 14), TodayDisplayOption::thisWeek, QStringLiteral("14 - 21 December")},
        {QDate(2026, 3, 3), TodayDisplayOption::thisWeek, QStringLiteral("3 - 10 March")},
        {QDate(2026, 12, 28), TodayDisplayOption::thisWeek, QStringLiteral("28 December - 4 January")},
        {QDate(2026, 1, 31), TodayDisplayOption::thisWeek, QStringLiteral("31 January - 7 February")},
        {QDate(2026, 3, 14), TodayDisplayOption::tomorrow, QStringLiteral("Sunday")},
        {QDate(2026, 3, 14), TodayDisplayOption::today, std::nullopt},
        {QDate(2026, 3, 14), TodayDisplayOption::overdue, std::nullopt},
        {QDate(2026, 3, 14), TodayDisplayOption::allTasks, std::nullopt},
    };
    // 23:30 in New York is already the next day in UTC. 14 March must still give Sunday for
    // tomorrow, so the day has to be taken in the zone passed and not in UTC.
    for (const Case& c : cases)
        EXPECT_EQ(TodayDisplayOptions::subtitle(c.option, at(c.day, QTime(23, 30)), kZone, english), c.subtitle)
            << c.day.toString().toStdString();
}

} // namespace

namespace {

// A missing date lies in no span, so a caller can ask about start and deadline alike without
// checking which of them is set.
bool within(const QList<DateSpan>& spans, const std::optional<Date>& date)
{
    return date && std::any_of(spans.cbegin(), spans.cend(), [&](const DateSpan& s) { return s.contains(*date); });
}

} // namespace

// The tasks read ahead for the page are all it can show: every task an option
// lets through starts or is due within its spans, and the spans hold today
// (the timeline) whatever the option; an option that may show any day has none.
TEST(DayTaskSpans, EveryTaskTheListOrTheTimelineShowsLiesInTheSpansReadFirst)
{
    QList<TaskDo> tasks;
    int n = 0;
    // Covers ten days to either side of now. As 24 is no multiple of 5, the time of day shifts
    // from one day to the next, and moments fall at varied distances from midnight.
    for (int hours = -10 * 24; hours <= 10 * 24; hours += 5) {
        const Date moment = kNow.addingTimeInterval(hours * 3600.0);
        // Three kinds for each moment: a start alone, a deadline alone, and both with the deadline
        // three days before the start. In the last kind one date can lie in a span while the other
        // lies outside, and the task must still be found.
        tasks << task(QStringLiteral("s%1").arg(n++), moment);
        tasks << task(QStringLiteral("d%1").arg(n++), std::nullopt, moment);
        tasks << task(QStringLiteral("b%1").arg(n++), moment, moment.addingTimeInterval(-3 * 86400.0));
    }
    const arch::IdentifiedArray<TaskDo> all(tasks);
    const QList<DateSpan> todaySpans = *DayTaskFilter{QStringLiteral("today"), kNow, kNow, kZone}.spans();
    // The last name stands for an unknown option, which must read as today here too; otherwise the
    // list would show tasks that were not read ahead.
    for (const QString& option : {QStringLiteral("today"), QStringLiteral("tomorrow"), QStringLiteral("thisWeek"),
                                  QStringLiteral("noSuchOption")}) {
        SCOPED_TRACE(option.toStdString());
        const std::optional<QList<DateSpan>> spans = TodayFeature::shownTaskSpans(option, kNow, kZone);
        ASSERT_TRUE(spans);
        // Counts the tasks checked, because the loop below would also pass if the option listed
        // nothing.
        int listed = 0;
        for (const QString& id : shown(all, option)) {
            const TaskDo* t = all.byId(id);
            // One date inside a span is enough, as a task can be listed for its deadline while its
            // start is far off or missing.
            EXPECT_TRUE(within(*spans, t->startDate) || within(*spans, t->deadline)) << id.toStdString();
            ++listed;
        }
        EXPECT_GT(listed, 0);
        // The timeline's day: today's timed tasks.
        for (const DateSpan& span : todaySpans)
            EXPECT_TRUE(within(*spans, span.start) && within(*spans, span.end.addingTimeInterval(-1)));
    }
    // The day's span ends where the next day begins, in the list's time zone.
    ASSERT_EQ(todaySpans.size(), 1);
    // The end is the first moment of the next day and not the last of this one, which is why the
    // loop above steps back a second from it before asking whether the spans hold it.
    EXPECT_EQ(todaySpans.first().start, at(kToday, QTime(0, 0)));
    EXPECT_EQ(todaySpans.first().end, at(kToday.addDays(1), QTime(0, 0)));
    // These two have no bound to read by: overdue reaches back to a deadline a year ago, and
    // allTasks also lists a task with no dates. No value here means that no span limits the
    // reading, not that there is nothing to read.
    for (const QString& option : {QStringLiteral("overdue"), QStringLiteral("allTasks")})
        EXPECT_FALSE(TodayFeature::shownTaskSpans(option, kNow, kZone)) << option.toStdString();
}
