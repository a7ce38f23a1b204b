/*
 * Exports the local store to a JSON file and imports such a file back. An export streams the
 * records out inside one read transaction and commits the file afterwards. An import reads its
 * file twice in one job on the store: the first pass checks the form, the version and the records
 * and collects the project ids, the second writes the records, after which lists with clashing
 * indexes are renumbered. Only then do the shared collections receive what was stored. Both
 * directions report through a TransferProgress, whose cancel flag is polled and turned into an
 * exception that unwinds the work.
 */
#include "Data/LocalStore/Export/GeneralSettingsDatabase.h"
#include "Platform/AppPaths.h"
#include "Platform/Files/AtomicFile.h"

#include "Data/LocalStore/Areas/AreaDatabase.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Data/LocalStore/Database/ModelActorDatabase.h"
#include "Data/LocalStore/Export/ExportFileReader.h"
#include "Data/LocalStore/Projects/ProjectDatabase.h"

#include "Models/SharedKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QSet>
#include <QStandardPaths>

#include "VelCore/Json.h"

#include <algorithm>
#include <cmath>

using namespace SDSchemaV1;

namespace {

// The import skips this id, the renumbering leaves it out and the export writes it from the
// built-in value, so all three must agree on it.
QString noAreaID()
{
    return QStringLiteral("noArea");
}

// Projects with these ids are not imported, yet they count as existing, so a task of the file that
// belongs to the inbox is accepted.
const QSet<QString>& builtInProjectIDs()
{
    static const QSet<QString> ids{QStringLiteral("inbox"), QStringLiteral("completed"), QStringLiteral("deleted")};
    return ids;
}

// Beyond this many the changed tasks are not held: the shared tasks are read
// again from the store after the import.
constexpr qsizetype kHeldTasks = 10000;
// Lines of the report about skipped and refused records, per kind.
constexpr qsizetype kListedReasons = 1000;

// Gathers the outcome of the second pass while the transaction runs and carries it to
// finishImport. The lists hold records as stored, not as the file worded them.
struct Applied {
    ImportReport report;
    QList<Area> areas;
    QList<Project> projects;
    QList<ProjectSection> sections;
    QList<TaskDo> addedTasks;
    // Stored tasks the file changed.
    QList<TaskDo> updatedTasks;
    // Stored tasks whose index the import changed.
    QList<TaskDo> movedTasks;
    // The task lists above were given up: too many to hold.
    bool tasksDropped = false;
    // Overwritten by each added task, so it ends as the last one in the file's order. It stays
    // empty when the import only updated tasks.
    std::optional<QString> lastAddedTask;
    // The sections of the file's tasks: whether each held no task before,
    // and whether the import wrote a task into it.
    struct TaskSection {
        bool wasEmpty = false;
        bool written = false;
    };
    // Keyed by section id. An entry is made when the first accepted task of a section turns up,
    // before that task is stored.
    QHash<QString, TaskSection> taskSections;
    qsizetype heldTasks() const { return addedTasks.size() + updatedTasks.size() + movedTasks.size(); }
    // The three lists share one limit. With 10000 tasks held, the next call empties all of them
    // and sets the flag, and later calls return at once, so memory stays bounded however long the
    // file is.
    void holdTask(QList<TaskDo>& list, TaskDo task)
    {
        if (tasksDropped)
            return;
        if (heldTasks() >= kHeldTasks) {
            tasksDropped = true;
            addedTasks.clear();
            updatedTasks.clear();
            movedTasks.clear();
            return;
        }
        list.append(std::move(task));
    }
};

// Keeps the first lines and only counts the rest: 1200 refused tasks leave 1000 lines and more =
// 200, reported as "200 more not listed."
struct Reasons {
    QStringList lines;
    qsizetype more = 0;
    void add(QString line)
    {
        if (lines.size() < kListedReasons)
            lines.append(std::move(line));
        else
            ++more;
    }
};

// The file's tasks in sections that held tasks before, for the renumbering:
// a table on the side, not memory (a file may hold millions).
const char* const kFileTasksTable = "temp.velbin_import_tasks";

// True when two rows of the list share an index.
template <typename M>
bool hasTies(sql::Connection& c, const Predicate<M>& list)
{
    // The database looks for the tie, so a list without one is not loaded at all, and LIMIT 1
    // stops at the first hit. The column name is quoted because INDEX is an SQL keyword.
    const QByteArray text = "SELECT 1 FROM " + sql::quoted(M::tableName) + " WHERE " + list.sql()
        + " GROUP BY \"index\" HAVING count(*) > 1 LIMIT 1";
    sql::Statement& statement = c.cached(text);
    int i = 1;
    for (const auto& value : list.parameters())
        statement.bind(i++, value);
    const bool tied = statement.step();
    // The step may have stopped on a row. The cached statement has to be reset before its next
    // use, and until then it would keep its read open.
    statement.reset();
    return tied;
}

// Numbers the records of one list (a section's tasks, a project's sections,
// an area's projects, the areas) base, base + 1, ... when two of them share
// an index: those the file did not bring keep their order on top, the file's
// follow in the file's order. Writes the records whose index changes and
// gives them.
template <typename M, typename ToValue, typename FromFile>
auto renumberList(sql::Connection& c, const Predicate<M>& list, FromFile fromFile, qint64 base, ToValue toValue)
{
    using V = decltype(toValue(std::declval<const M&>()));
    QList<V> changed;
    // A list without ties keeps the numbers the file and the store gave it.
    if (!hasTies<M>(c, list))
        return changed;
    struct Entry {
        V value;
        bool file;
    };
    QList<Entry> entries;
    for (const M& row : storeops::select<M>(c, {list, true, {}})) {
        V value = toValue(row);
        const bool file = fromFile(value.id);
        entries.append({std::move(value), file});
    }
    // Store records sort before the file's, each group by its index. With base 1, stored A(1) and
    // B(2) and the file's C(1) and D(2) become A1, B2, C3, D4, and only C and D are written. Equal
    // indexes within a group keep the order in which the select gave them.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.file != b.file)
            return !a.file;
        return a.value.index < b.value.index;
    });
    for (qsizetype at = 0; at < entries.size(); ++at) {
        V& value = entries[at].value;
        if (value.index == base + at)
            continue;
        value.index = base + at;
        value.hadChanges = true;
        // The row was selected on this same connection a moment ago, so the lookup is expected to
        // find it and the result is used without a test.
        auto record = storeops::selectById<M>(c, value.id);
        record->update(value);
        // Set after update(), so the flag ends up true whatever update() does with it.
        record->hadChanges = true;
        storeops::updateById(c, value.id, *record);
        changed.append(toValue(*record));
    }
    return changed;
}

// Every list the import added to or changed comes out numbered without ties.
void renumberTouchedLists(sql::Connection& c, Applied& out)
{
    // These sets are filled before any renumbering, because the loops below append shifted store
    // records to the same lists, and those must not pass for the file's. A record the import found
    // unchanged is not in the lists either, so it is ordered with the store's own.
    QSet<QString> fileAreas, fileProjects, fileSections, areaIDs, projectIDs;
    for (const Area& a : std::as_const(out.areas))
        fileAreas.insert(a.id);
    for (const Project& p : std::as_const(out.projects)) {
        fileProjects.insert(p.id);
        areaIDs.insert(p.areaID);
    }
    for (const ProjectSection& s : std::as_const(out.sections)) {
        fileSections.insert(s.id);
        projectIDs.insert(s.projectID);
    }
    // Swaps the held copies for the renumbered ones, matched by id, so the shared collections
    // later get the final indexes. A changed record that is not held is passed over here and
    // appended by the caller.
    const auto replace = [](auto& values, const auto& changed) {
        for (const auto& value : changed)
            for (auto& held : values)
                if (held.id == value.id)
                    held = value;
    };
    // The returned predicate refers to the set instead of copying it, so the set must outlive the
    // predicate; the sets are locals of this function.
    const auto in = [](const QSet<QString>& set) { return [&set](const QString& id) { return set.contains(id); }; };
    if (!fileAreas.isEmpty()) {
        // The built-in "No Area" comes first; the user's areas follow from 1.
        const auto changed = renumberList<SDArea>(c, !Predicate<SDArea>::equals(&SDArea::id, noAreaID()),
                                                  in(fileAreas), 1, [](const SDArea& r) { return r.toArea(); });
        replace(out.areas, changed);
        // A stored area that was not in the file may still have got a new index, and the shared
        // areas need to hear of it too.
        for (const Area& a : changed)
            if (!fileAreas.contains(a.id))
                out.areas.append(a);
    }
    // Only areas that received a written project are looked at. A project that moved away leaves
    // at most a gap in its old list, and gaps are left alone since only ties cause a renumbering.
    for (const QString& area : std::as_const(areaIDs)) {
        const auto changed = renumberList<SDProject>(c, Predicate<SDProject>::equals(&SDProject::areaID, area),
                                                     in(fileProjects), 0,
                                                     [](const SDProject& r) { return r.toProject(); });
        replace(out.projects, changed);
        for (const Project& p : changed)
            if (!fileProjects.contains(p.id))
                out.projects.append(p);
    }
    // Sections follow the tasks in no section, which are 0.
    for (const QString& project : std::as_const(projectIDs)) {
        const auto changed = renumberList<SDProjectSection>(
            c, Predicate<SDProjectSection>::equals(&SDProjectSection::projectID, project), in(fileSections), 1,
            [](const SDProjectSection& r) { return r.toProjectSection(); });
        replace(out.sections, changed);
        for (const ProjectSection& s : changed)
            if (!fileSections.contains(s.id))
                out.sections.append(s);
    }
    const QByteArray fileTaskQuery = QByteArrayLiteral("SELECT 1 FROM ") + kFileTasksTable + " WHERE id=?";
    for (auto it = out.taskSections.cbegin(); it != out.taskSections.cend(); ++it) {
        // All accepted tasks of this section were already stored with the same values, so its
        // order is left as it was.
        if (!it->written)
            continue;
        const bool wasEmpty = it->wasEmpty;
        // In a section that was empty before, the tasks all came from the import. Their ids were
        // not put into the side table, so a lookup there would wrongly find nothing; hence the
        // early answer.
        const auto fromFile = [&](const QString& id) {
            if (wasEmpty)
                return true;
            sql::Statement& statement = c.cached(fileTaskQuery);
            statement.bind(1, id);
            const bool found = statement.step();
            statement.reset();
            return found;
        };
        const auto changed = renumberList<SDTaskDo>(c, Predicate<SDTaskDo>::equals(&SDTaskDo::sectionID, it.key()),
                                                    fromFile, 0, [](const SDTaskDo& r) { return r.toTaskDo(); });
        // The store already has the new indexes at this point. Only the bookkeeping is skipped,
        // because finishImport will fetch the tasks anew.
        if (out.tasksDropped)
            continue;
        replace(out.addedTasks, changed);
        replace(out.updatedTasks, changed);
        for (const TaskDo& t : changed)
            if (!fromFile(t.id))
                out.holdTask(out.movedTasks, t);
    }
}

// The outcome for one record; unchanged is the one that comes without a stored record.
enum class Written { added, updated, unchanged };

// Gives the record as stored when the import wrote it, so that the shared
// arrays get what the store holds; none when the stored one already held
// every value of the file's.
template <typename M, typename V>
std::pair<Written, std::optional<M>> storeOrUpdate(sql::Connection& c, const V& value, ImportCount& count)
{
    if (const std::optional<M> stored = storeops::selectById<M>(c, value.id)) {
        // The file's values are laid over a copy, which is then compared with the stored record.
        // The old flag is put back first, so that a difference in hadChanges alone does not count
        // as a change.
        M updated = *stored;
        updated.update(value);
        updated.hadChanges = stored->hadChanges;
        if (updated == *stored) {
            ++count.unchanged;
            return {Written::unchanged, std::nullopt};
        }
        updated.hadChanges = true;
        storeops::updateById(c, value.id, updated);
        ++count.updated;
        return {Written::updated, std::move(updated)};
    }
    // With no stored record under this id the value becomes a new one, flagged as changed just
    // like an updated one.
    M fresh(value);
    fresh.hadChanges = true;
    storeops::insert(c, fresh);
    ++count.added;
    return {Written::added, std::move(fresh)};
}

// The array members the import knows. Their order also decides which problem is reported when
// several members are bad: one in tasks comes before one in areas.
const QStringList& kinds()
{
    static const QStringList names{QStringLiteral("tasks"), QStringLiteral("sections"), QStringLiteral("projects"),
                                   QStringLiteral("areas")};
    return names;
}

// What the first reading found out about the file.
struct Checked {
    // Empty when the file has no such member. If the member occurs more than once, the last value
    // counts.
    std::optional<QJsonValue> version;
    struct Kind {
        bool present = false;
        // A value that is no array.
        std::optional<QJsonValue> other;
        // Only the first failure of a kind is kept, since one is enough to turn the file down.
        std::optional<DecodingError> firstError;
        qsizetype count = 0;
    };
    QHash<QString, Kind> kinds;
    // Collected before anything is written, because an exported file lists tasks and sections
    // ahead of the projects they refer to.
    QSet<QString> projectIDs;
};

// Relaxed order is enough, as the flag guards no other data; a request is noticed at the next
// poll. The exception passes through the reader and ends the pass.
void throwIfCancelled(const TransferProgress& progress)
{
    if (progress.cancelled.load(std::memory_order_relaxed))
        throw TransferCancelled();
}

// Reads the file once from the start, with the progress of half the work per pass.
void readPass(const QString& path, TransferProgress& progress, qint64 base, const ExportFileReader::Handler& handler)
{
    // Opened anew for each pass, so both start at the first byte.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString line = QStringLiteral("Failed to access the file at URL: ") + path;
        printLine(line);
        throw ImportError(line);
    }
    ExportFileReader::Handler h = handler;
    // Replaces any progress callback of the given handler. For a file of 500 bytes the second pass
    // has base 500, so 100 bytes into it the progress is 600 of 1000.
    h.progress = [&progress, base](qint64 bytes) {
        progress.done.store(base + bytes, std::memory_order_relaxed);
        throwIfCancelled(progress);
    };
    try {
        ExportFileReader::read(file, h);
    } catch (const ExportFileSyntaxError& error) {
        // Only the parser's complaint is reworded; a cancellation or an error thrown by a handler
        // goes on to the caller as it is.
        const QString line = QStringLiteral("Invalid file format or missing version");
        printLine(line);
        throw ImportError(line + QStringLiteral(": ") + error.reason());
    }
}

// Checks the whole file before anything is stored: its form, its version and
// every record, and collects the ids of its projects.
Checked checkFile(const QString& path, TransferProgress& progress)
{
    Checked checked;
    ExportFileReader::Handler handler;
    // A known member with a value of the wrong type is noted, not thrown, so that the version is
    // judged first. Unknown members are ignored.
    handler.member = [&](const QString& key, const QJsonValue& value) {
        if (key == QLatin1String("version")) {
            checked.version = value;
        } else if (kinds().contains(key)) {
            Checked::Kind& kind = checked.kinds[key];
            kind.present = true;
            kind.other = value;
        }
    };
    handler.array = [&](const QString& key) {
        if (key == QLatin1String("version"))
            checked.version = QJsonValue(QJsonArray());
        else if (kinds().contains(key))
            checked.kinds[key].present = true;
    };
    handler.element = [&](const QString& key, qsizetype index, const QJsonValue& element) {
        if (!kinds().contains(key))
            return;
        Checked::Kind& kind = checked.kinds[key];
        ++kind.count;
        // The rest of this kind is no longer decoded. That can leave projectIDs incomplete, which
        // does no harm because the check is bound to fail.
        if (kind.firstError)
            return;
        try {
            // Decoding serves as the test and the records are thrown away; just the project ids
            // are kept.
            if (key == QLatin1String("tasks"))
                SDTaskDo::fromJson(element);
            else if (key == QLatin1String("sections"))
                SDProjectSection::fromJson(element);
            else if (key == QLatin1String("projects"))
                checked.projectIDs.insert(SDProject::fromJson(element).id);
            else
                SDArea::fromJson(element);
        } catch (const DecodingError& error) {
            kind.firstError = error.prefixed(QStringLiteral("%1[%2]").arg(key).arg(index));
        }
    };
    readPass(path, progress, 0, handler);

    const std::optional<QJsonValue>& version = checked.version;
    // Accepts whole numbers only: 1 and 1.0 pass, while 1.5 and the text "1" are treated like a
    // missing version. A 2 passes this test and is refused by the next one.
    if (!version || !version->isDouble() || version->toDouble() != std::floor(version->toDouble())) {
        const QString line = QStringLiteral("Invalid file format or missing version");
        printLine(line);
        throw ImportError(line);
    }
    if (version->toInteger() != 1) {
        const QString line = QStringLiteral("Unsupported version");
        printLine(line);
        throw ImportError(line + QStringLiteral(" %1").arg(version->toInteger()));
    }
    const auto unreadable = [](const DecodingError& error) {
        return ImportError(QStringLiteral("The file cannot be read: ") + error.description());
    };
    // Within one kind a missing member is reported first, then a value that is no array, then the
    // first bad element.
    for (const QString& key : kinds()) {
        const Checked::Kind kind = checked.kinds.value(key);
        if (!kind.present)
            throw unreadable(DecodingError(DecodingError::Kind::keyNotFound, key, QStringLiteral("key not found")));
        if (kind.other) {
            try {
                Json::typeMismatch("array", *kind.other);
            } catch (const DecodingError& error) {
                throw unreadable(error.prefixed(key));
            }
        }
        if (kind.firstError)
            throw unreadable(*kind.firstError);
    }
    return checked;
}

// The second reading: every record written, in the caller's transaction.
Applied applyFile(sql::Connection& c, const QString& path, const Checked& checked, TransferProgress& progress,
                  qint64 fileSize)
{
    Applied out;
    ImportReport& r = out.report;
    Reasons projectReasons, sectionReasons, taskReasons;
    // A section or task may refer to a built-in list, a stored project or one that comes anywhere
    // in this file.
    QSet<QString> knownProjects = builtInProjectIDs();
    for (const auto& p : storeops::select<SDProject>(c, {}))
        knownProjects.insert(p.id);
    knownProjects.unite(checked.projectIDs);

    // The table belongs to the connection, so an earlier one might still be there; the DELETE
    // makes sure this import starts with an empty table. WITHOUT ROWID keeps the ids in the
    // primary key alone.
    c.exec("CREATE TEMP TABLE IF NOT EXISTS velbin_import_tasks (id TEXT PRIMARY KEY) WITHOUT ROWID");
    c.exec("DELETE FROM temp.velbin_import_tasks");
    const QByteArray rememberTask = QByteArrayLiteral("INSERT OR IGNORE INTO ") + kFileTasksTable + " (id) VALUES (?)";
    const QByteArray anyTaskIn = QByteArrayLiteral("SELECT 1 FROM \"SDTaskDo\" WHERE \"sectionID\"=? LIMIT 1");

    const auto decodingFailed = [](const QString& key, qsizetype index, const DecodingError& error) {
        // The file changed since it was checked.
        return ImportError(QStringLiteral("The file cannot be read: ")
                           + error.prefixed(QStringLiteral("%1[%2]").arg(key).arg(index)).description());
    };
    ExportFileReader::Handler handler;
    // Called in the file's order. A return leaves only the current element and the pass goes on;
    // elements of unknown members match no branch.
    handler.element = [&](const QString& key, qsizetype index, const QJsonValue& element) {
        try {
            if (key == QLatin1String("areas")) {
                const Area area = SDArea::fromJson(element).toArea();
                // "No Area" is the list's placeholder for projects without an area, never a stored area.
                if (area.id == noAreaID())
                    return;
                // The second value is empty for an unchanged record, so only records that were
                // written reach the list.
                if (const auto written = storeOrUpdate<SDArea>(c, area, r.areas).second)
                    out.areas.append(written->toArea());
            } else if (key == QLatin1String("projects")) {
                const Project project = SDProject::fromJson(element).toProject();
                if (builtInProjectIDs().contains(project.id)) {
                    ++r.projects.skipped;
                    projectReasons.add(QStringLiteral("Project %1 skipped: it is a built-in list.").arg(project.id));
                    return;
                }
                if (const auto written = storeOrUpdate<SDProject>(c, project, r.projects).second)
                    out.projects.append(written->toProject());
            } else if (key == QLatin1String("sections")) {
                const ProjectSection section = SDProjectSection::fromJson(element).toProjectSection();
                // A refusal is counted and explained but does not stop the import.
                if (!knownProjects.contains(section.projectID)) {
                    ++r.sections.refused;
                    sectionReasons.add(QStringLiteral("Section %1 refused: its project %2 does not exist.")
                                           .arg(section.id, section.projectID));
                    return;
                }
                if (const auto written = storeOrUpdate<SDProjectSection>(c, section, r.sections).second)
                    out.sections.append(written->toProjectSection());
            } else if (key == QLatin1String("tasks")) {
                const TaskDo task = SDTaskDo::fromJson(element).toTaskDo();
                if (!knownProjects.contains(task.projectID)) {
                    ++r.tasks.refused;
                    taskReasons.add(
                        QStringLiteral("Task %1 refused: its project %2 does not exist.").arg(task.id, task.projectID));
                    return;
                }
                // The section must be looked up before the task is stored, or the new task itself
                // would make an empty section look occupied. The answer is kept, so the query runs
                // once per section.
                auto section = out.taskSections.find(task.sectionID);
                if (section == out.taskSections.end()) {
                    sql::Statement& any = c.cached(anyTaskIn);
                    any.bind(1, task.sectionID);
                    const bool held = any.step();
                    any.reset();
                    section = out.taskSections.insert(task.sectionID, {!held, false});
                }
                const auto [how, written] = storeOrUpdate<SDTaskDo>(c, task, r.tasks);
                if (how == Written::unchanged)
                    return;
                section->written = true;
                // Only a mixed section needs to tell the file's tasks from the store's. OR IGNORE
                // in the statement accepts an id that occurs twice in the file.
                if (!section->wasEmpty) {
                    sql::Statement& remember = c.cached(rememberTask);
                    remember.bind(1, task.id);
                    remember.exec();
                }
                if (how == Written::added)
                    out.lastAddedTask = task.id;
                // The unchanged case has returned above, so a stored record is present here.
                out.holdTask(how == Written::added ? out.addedTasks : out.updatedTasks, written->toTaskDo());
            }
        } catch (const DecodingError& error) {
            throw decodingFailed(key, index, error);
        }
    };
    readPass(path, progress, fileSize, handler);
    // Looked at once more because the renumbering that follows does not poll the flag.
    throwIfCancelled(progress);
    // Ties can be judged only when all records are in. The side table is still needed for that, so
    // it is dropped afterwards.
    renumberTouchedLists(c, out);
    c.exec("DROP TABLE temp.velbin_import_tasks");
    // The last point at which the import can be cancelled; from here on it is shown as finishing.
    throwIfCancelled(progress);
    progress.finishing = true;
    // The report lists projects first, then sections, then tasks, each kind with its own limit and
    // its own count of lines left out.
    for (Reasons* reasons : {&projectReasons, &sectionReasons, &taskReasons}) {
        r.reasons << reasons->lines;
        if (reasons->more)
            r.reasons << QStringLiteral("%1 more not listed.").arg(reasons->more);
    }
    return out;
}

} // namespace

GeneralSettingsDatabase::GeneralSettingsDatabase(std::shared_ptr<ModelActorDatabase> database)
    : m_database(std::move(database))
{
}

QString GeneralSettingsDatabase::defaultExportFolder()
{
    return AppPaths::applicationSupport() + QStringLiteral("/Exports");
}

namespace {

// Streams the export file: each record is encoded and written as it is read.
class ExportWriter {
public:
    // Keeps references to both arguments, so they must outlive the writer. The reserve leaves 4096
    // bytes beyond the flush mark for the record that crosses it; a longer one makes the buffer
    // grow.
    ExportWriter(AtomicFile::Writer& file, TransferProgress& progress) : m_file(file), m_progress(progress)
    {
        m_out.reserve(kFlushAt + 4096);
    }

    void begin() { m_out += "{\n    \"version\": 1"; }
    // The comma goes in front, since the version member comes before any array. The count restarts
    // for the new array.
    void beginArray(const char* key)
    {
        m_out += ",\n    \"";
        m_out += key;
        m_out += "\": [";
        m_count = 0;
    }
    void element(const OrderedJson::Object& record)
    {
        // The count is tested before it rises: the first element sees 0 and gets no comma, later
        // ones do.
        m_out += m_count++ ? ",\n        " : "\n        ";
        OrderedJson::append(m_out, record, 2);
        m_progress.done.fetch_add(1, std::memory_order_relaxed);
        // Polled after each record, so a cancelled export stops within one record of the request.
        throwIfCancelled(m_progress);
        if (m_out.size() >= kFlushAt)
            flush();
    }
    // An array without elements closes on the same line, as [].
    void endArray() { m_out += m_count ? "\n    ]" : "]"; }
    void end()
    {
        m_out += "\n}\n";
        flush();
    }

private:
    // 1 << 20 is 1048576 bytes. The buffer goes to the file once it reaches this size, so memory
    // holds about that much plus one record.
    static constexpr qsizetype kFlushAt = 1 << 20;

    void flush()
    {
        // A failed write becomes an exception, which breaks off the running select and leads to
        // the rollback in writeExport.
        if (!m_file.append(m_out))
            throw std::runtime_error(m_file.error().toStdString());
        m_out.clear();
    }

    AtomicFile::Writer& m_file;
    TransferProgress& m_progress;
    QByteArray m_out;
    qsizetype m_count = 0;
};

// Runs on the store's thread, in one read transaction: a snapshot.
ExportResult writeExport(sql::Connection& c, const QString& path, TransferProgress& progress)
{
    AtomicFile::Writer file(path);
    if (!file.error().isEmpty())
        return {std::nullopt, file.error(), false};
    // A plain BEGIN takes its snapshot at the first read, here the counts, so the total and the
    // exported records come from the same state of the store.
    c.exec("BEGIN");
    try {
        const QList<Project> builtIns = ProjectDatabase::builtInProjects();
        // The extra records are the built-in lists and "No Area", which are written without being
        // read from the store. With 10 stored rows and 3 built-in lists the total is 14.
        progress.total.store(storeops::count<SDTaskDo>(c) + storeops::count<SDProjectSection>(c)
                             + storeops::count<SDProject>(c) + storeops::count<SDArea>(c) + builtIns.size() + 1);
        ExportWriter out(file, progress);
        out.begin();
        out.beginArray("tasks");
        storeops::selectEach<SDTaskDo>(c, {}, [&](SDTaskDo&& record) { out.element(record.toJson()); });
        out.endArray();
        out.beginArray("sections");
        storeops::selectEach<SDProjectSection>(c, {std::nullopt, true, {}},
                                               [&](SDProjectSection&& record) { out.element(record.toJson()); });
        out.endArray();
        // The built-in lists first, as the shared projects hold them.
        out.beginArray("projects");
        // A stored row with a built-in id is left out further down, so that id appears once in the
        // file.
        QSet<QString> builtInIDs;
        for (const Project& project : builtIns) {
            builtInIDs.insert(project.id);
            out.element(SDProject(project).toJson());
        }
        storeops::selectEach<SDProject>(c, {std::nullopt, true, {}}, [&](SDProject&& record) {
            if (!builtInIDs.contains(record.id))
                out.element(record.toJson());
        });
        out.endArray();
        // "No Area" first, as the shared areas hold it.
        out.beginArray("areas");
        out.element(SDArea(AreaDatabase::noArea()).toJson());
        storeops::selectEach<SDArea>(c, {std::nullopt, true, {}}, [&](SDArea&& record) {
            if (record.id != noAreaID())
                out.element(record.toJson());
        });
        out.endArray();
        out.end();
        // No record follows that would poll the cancel flag, so the export can no longer be
        // cancelled.
        progress.finishing = true;
        c.exec("COMMIT");
    } catch (const TransferCancelled&) {
        c.exec("ROLLBACK");
        // A cancellation carries no failure text, only the flag. The return comes before
        // file.commit(), as it does for an error.
        return {std::nullopt, {}, true};
    } catch (const std::exception& error) {
        // A rollback that fails as well is swallowed, so that the first error is the one reported.
        try {
            c.exec("ROLLBACK");
        } catch (...) {
        }
        return {std::nullopt, QString::fromUtf8(error.what()), false};
    }
    // Reached only after all records were written and the read transaction has ended.
    const AtomicFile::Result written = file.commit();
    if (!written)
        return {std::nullopt, written.error, false};
    return {path, {}, false};
}

} // namespace

namespace {

// Both public exports start here. The folder is prepared on the calling thread and the writing is
// handed to the store; either way the caller gets a future.
QFuture<ExportResult> startExport(ModelActorDatabase& database, const std::optional<QString>& folder,
                                  std::shared_ptr<TransferProgress> progress)
{
    if (!progress)
        progress = std::make_shared<TransferProgress>();
    const QString dir = folder.value_or(GeneralSettingsDatabase::defaultExportFolder());
    const auto failed = [](const QString& why) {
        printFailure(QStringLiteral("Error exporting data"), why);
        return ExportResult{std::nullopt, why, false};
    };
    if (!QDir().mkpath(dir)) {
        // The failure is put into a future that is already finished, so callers learn of it in the
        // same way as of a failed write.
        QPromise<ExportResult> promise;
        promise.start();
        promise.addResult(failed(QStringLiteral("cannot create the folder %1").arg(dir)));
        promise.finish();
        return promise.future();
    }
    // Only the default folder is narrowed to its owner (mode 0700). A folder the caller chose
    // keeps the permissions it has.
    if (!folder)
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = QDir(dir).filePath(QStringLiteral("AppData.json"));
    // The job can outlive this call, so it captures copies; the shared pointer keeps the progress
    // object alive until the job ends.
    return database.run<ExportResult>([path, progress, failed](sql::Connection& c) {
        ExportResult result = writeExport(c, path, *progress);
        // A cancelled export has no path either, but it is not logged as a failure.
        if (!result.path && !result.cancelled)
            failed(result.failure);
        return result;
    });
}

} // namespace

QCoro::Task<ExportResult> GeneralSettingsDatabase::exportToFolder(std::optional<QString> folder,
                                                                  std::shared_ptr<TransferProgress> progress) const
{
    return ModelActorDatabase::awaited(startExport(*m_database, folder, std::move(progress)));
}

// Blocks the calling thread until the file is written. The progress object is made inside
// startExport and not handed out, so this export can't be watched or cancelled by the caller. The
// failure text is set only when there is no path.
std::optional<QString> GeneralSettingsDatabase::exportData(const std::optional<QString>& folder, QString* failure) const
{
    QFuture<ExportResult> future = startExport(*m_database, folder, {});
    const ExportResult result = future.result();
    if (!result.path && failure)
        *failure = result.failure;
    return result.path;
}

namespace {

// Lets importData report an early error through the task it returns, as it does for a later one,
// instead of throwing at the call. The co_return is not reached but makes this function a
// coroutine.
QCoro::Task<ImportReport> rethrowing(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return ImportReport{};
}

// Takes its arguments by value because the coroutine frame must own them across the awaits; the
// pointer keeps the database alive for the later fetch.
QCoro::Task<ImportReport> finishImport(QFuture<Applied> stored, std::shared_ptr<ModelActorDatabase> database)
{
    // A failed or cancelled import throws here, before any shared collection has been touched.
    const Applied applied = co_await stored;
    auto areas = SharedKey::allAreas();
    areas.withLock([&](auto& all) { for (const auto& a : applied.areas) all.set(a); });
    auto projects = SharedKey::allProjects();
    projects.withLock([&](auto& all) { for (const auto& p : applied.projects) all.set(p); });
    auto sections = SharedKey::allSections();
    sections.withLock([&](auto& all) { for (const auto& s : applied.sections) all.set(s); });
    auto tasks = SharedKey::allTasks();
    if (applied.tasksDropped) {
        // Read after the commit: the store holds every task the import wrote.
        auto all = co_await database->fetchAllTasksIdentified(tasks.value());
        tasks.set(std::move(all));
    } else {
        // All three lists go in under one lock, so other users of the lock don't see the tasks
        // half updated.
        tasks.withLock([&](auto& all) {
            for (const auto& t : applied.movedTasks)
                all.set(t);
            for (const auto& t : applied.updatedTasks)
                all.set(t);
            for (const auto& t : applied.addedTasks)
                all.set(t);
        });
    }
    // An import that added no task leaves the selection as it is.
    if (applied.lastAddedTask) {
        auto selected = SharedKey::selectedTasks();
        selected.set(QStringList{*applied.lastAddedTask});
    }
    co_return applied.report;
}

} // namespace

namespace {

// Whether `path` is the store's file or one of its journals (by the file
// itself, whatever the name): only the store's connections may open those,
// as another descriptor's close would drop the store's locks.
bool isStoreFile(const ModelConfiguration& store, const QString& path)
{
    // A store in memory has no file that could be meant.
    if (store.isStoredInMemoryOnly || store.path.isEmpty())
        return false;
    // Device and inode number together identify a file, so a symbolic or hard link to the store
    // under another name is recognised too.
    struct stat candidate {};
    if (::stat(QFile::encodeName(path).constData(), &candidate) != 0)
        return false;
    const QByteArray name = QFile::encodeName(store.path);
    // The empty suffix stands for the database file itself, the others for the files SQLite keeps
    // beside it. One that doesn't exist fails its stat and is passed over.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        struct stat info {};
        if (::stat((name + suffix).constData(), &info) == 0 && info.st_dev == candidate.st_dev
            && info.st_ino == candidate.st_ino)
            return true;
    }
    return false;
}

} // namespace

// Not a coroutine itself: the job is built here and only its future enters a
// coroutine frame.
QCoro::Task<ImportReport> GeneralSettingsDatabase::importData(QString path,
                                                              std::shared_ptr<TransferProgress> progress) const
{
    // From here on the progress can be used without a null test.
    if (!progress)
        progress = std::make_shared<TransferProgress>();
    if (!QFileInfo::exists(path)) {
        const QString line = QStringLiteral("Failed to access the file at URL: ") + path;
        printLine(line);
        return rethrowing(std::make_exception_ptr(ImportError(line)));
    }
    // Must come before anything opens the path. The test itself only calls stat, which opens no
    // descriptor.
    if (isStoreFile(m_database->configuration(), path)) {
        // Not an export; and reading it here would cost the store its locks.
        const QString line = QStringLiteral("Invalid file format or missing version");
        printLine(line);
        return rethrowing(std::make_exception_ptr(ImportError(line)));
    }
    // Measured once and used twice, for the total and as the starting point of the second pass, so
    // the two fit together.
    const qint64 size = QFileInfo(path).size();
    progress->total.store(2 * size);
    // The check runs in the same job but ahead of storeops::write, so a file that fails it is
    // turned down before any writing starts. The lambda passed to write may capture by reference
    // because it is used within this job.
    return finishImport(m_database->run<Applied>([path, progress, size](sql::Connection& c) {
                            const Checked checked = checkFile(path, *progress);
                            return storeops::write(
                                c, [&] { return applyFile(c, path, checked, *progress, size); });
                        }),
                        m_database);
}
