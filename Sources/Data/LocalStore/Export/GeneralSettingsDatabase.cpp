#include "Data/LocalStore/Export/GeneralSettingsDatabase.h"
#include "Platform/AppPaths.h"
#include "Platform/Files/AtomicFile.h"

#include "Data/LocalStore/Database/Failure.h"
#include "Data/LocalStore/Database/ModelActorDatabase.h"

#include "Models/SharedKeys.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

using namespace SDSchemaV1;

namespace {

QString noAreaID()
{
    return QStringLiteral("noArea");
}

const QSet<QString>& builtInProjectIDs()
{
    static const QSet<QString> ids{QStringLiteral("inbox"), QStringLiteral("completed"), QStringLiteral("deleted")};
    return ids;
}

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
};

// Numbers the records of one list (a section's tasks, a project's sections,
// an area's projects, the areas) base, base + 1, ... when two of them share
// an index: those the file did not bring keep their order on top, the file's
// follow in the file's order. Writes the records whose index changes and
// gives them.
template <typename M, typename ToValue>
auto renumberList(sql::Connection& c, const Predicate<M>& list, const QSet<QString>& fromFile, qint64 base,
                  ToValue toValue)
{
    using V = decltype(toValue(std::declval<const M&>()));
    QList<V> values;
    for (const M& row : storeops::select<M>(c, {list, true, {}}))
        values.append(toValue(row));
    QList<V> changed;
    // A list without ties keeps the numbers the file and the store gave it.
    QSet<qint64> seen;
    bool tied = false;
    for (const V& value : std::as_const(values)) {
        if (seen.contains(value.index)) {
            tied = true;
            break;
        }
        seen.insert(value.index);
    }
    if (!tied)
        return changed;
    std::stable_sort(values.begin(), values.end(), [&](const V& a, const V& b) {
        const bool aFile = fromFile.contains(a.id);
        const bool bFile = fromFile.contains(b.id);
        if (aFile != bFile)
            return !aFile;
        return a.index < b.index;
    });
    for (qsizetype at = 0; at < values.size(); ++at) {
        V& value = values[at];
        if (value.index == base + at)
            continue;
        value.index = base + at;
        value.hadChanges = true;
        auto record = storeops::selectById<M>(c, value.id);
        record->update(value);
        record->hadChanges = true;
        storeops::updateById(c, value.id, *record);
        changed.append(toValue(*record));
    }
    return changed;
}

// Every list the import added to or changed comes out numbered without ties.
void renumberTouchedLists(sql::Connection& c, Applied& out)
{
    QSet<QString> fileAreas, fileProjects, fileSections, fileTasks, areaIDs, projectIDs, sectionIDs;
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
    for (const QList<TaskDo>* list : {&out.addedTasks, &out.updatedTasks})
        for (const TaskDo& t : *list) {
            fileTasks.insert(t.id);
            sectionIDs.insert(t.sectionID);
        }
    const auto replace = [](auto& values, const auto& changed) {
        for (const auto& value : changed)
            for (auto& held : values)
                if (held.id == value.id)
                    held = value;
    };
    if (!fileAreas.isEmpty()) {
        // The built-in "No Area" comes first; the user's areas follow from 1.
        const auto changed = renumberList<SDArea>(c, !Predicate<SDArea>::equals(&SDArea::id, noAreaID()),
                                                  fileAreas, 1, [](const SDArea& r) { return r.toArea(); });
        replace(out.areas, changed);
        for (const Area& a : changed)
            if (!fileAreas.contains(a.id))
                out.areas.append(a);
    }
    for (const QString& area : std::as_const(areaIDs)) {
        const auto changed = renumberList<SDProject>(c, Predicate<SDProject>::equals(&SDProject::areaID, area),
                                                     fileProjects, 0, [](const SDProject& r) { return r.toProject(); });
        replace(out.projects, changed);
        for (const Project& p : changed)
            if (!fileProjects.contains(p.id))
                out.projects.append(p);
    }
    // Sections follow the tasks in no section, which are 0.
    for (const QString& project : std::as_const(projectIDs)) {
        const auto changed = renumberList<SDProjectSection>(
            c, Predicate<SDProjectSection>::equals(&SDProjectSection::projectID, project), fileSections, 1,
            [](const SDProjectSection& r) { return r.toProjectSection(); });
        replace(out.sections, changed);
        for (const ProjectSection& s : changed)
            if (!fileSections.contains(s.id))
                out.sections.append(s);
    }
    for (const QString& section : std::as_const(sectionIDs)) {
        const auto changed = renumberList<SDTaskDo>(c, Predicate<SDTaskDo>::equals(&SDTaskDo::sectionID, section),
                                                    fileTasks, 0, [](const SDTaskDo& r) { return r.toTaskDo(); });
        replace(out.addedTasks, changed);
        replace(out.updatedTasks, changed);
        for (const TaskDo& t : changed)
            if (!fileTasks.contains(t.id))
                out.movedTasks.append(t);
    }
}

// Gives the record as stored when the import wrote it, so that the shared
// arrays get what the store holds; none when the stored one already held
// every value of the file's.
template <typename M, typename V>
std::optional<M> storeOrUpdate(sql::Connection& c, const V& value, ImportCount& count)
{
    if (const std::optional<M> stored = storeops::selectById<M>(c, value.id)) {
        M updated = *stored;
        updated.update(value);
        updated.hadChanges = stored->hadChanges;
        if (updated == *stored) {
            ++count.unchanged;
            return std::nullopt;
        }
        updated.hadChanges = true;
        storeops::updateById(c, value.id, updated);
        ++count.updated;
        return updated;
    }
    M fresh(value);
    fresh.hadChanges = true;
    storeops::insert(c, fresh);
    ++count.added;
    return fresh;
}

Applied apply(sql::Connection& c, const ExportedData& data)
{
    Applied out;
    ImportReport& r = out.report;
    QSet<QString> knownProjects = builtInProjectIDs();
    for (const auto& p : storeops::select<SDProject>(c, {}))
        knownProjects.insert(p.id);
    for (const auto& p : data.projects)
        knownProjects.insert(p.id);

    for (const Area& area : data.areas) {
        // "No Area" is the list's placeholder for projects without an area, never a stored area.
        if (area.id == noAreaID())
            continue;
        if (const auto written = storeOrUpdate<SDArea>(c, area, r.areas))
            out.areas.append(written->toArea());
    }
    for (const Project& project : data.projects) {
        if (builtInProjectIDs().contains(project.id)) {
            ++r.projects.skipped;
            r.reasons.append(QStringLiteral("Project %1 skipped: it is a built-in list.").arg(project.id));
            continue;
        }
        if (const auto written = storeOrUpdate<SDProject>(c, project, r.projects))
            out.projects.append(written->toProject());
    }
    for (const ProjectSection& section : data.sections) {
        if (!knownProjects.contains(section.projectID)) {
            ++r.sections.refused;
            r.reasons.append(
                QStringLiteral("Section %1 refused: its project %2 does not exist.").arg(section.id, section.projectID));
            continue;
        }
        if (const auto written = storeOrUpdate<SDProjectSection>(c, section, r.sections))
            out.sections.append(written->toProjectSection());
    }
    for (const TaskDo& task : data.tasks) {
        if (!knownProjects.contains(task.projectID)) {
            ++r.tasks.refused;
            r.reasons.append(
                QStringLiteral("Task %1 refused: its project %2 does not exist.").arg(task.id, task.projectID));
            continue;
        }
        const bool stored = storeops::selectById<SDTaskDo>(c, task.id).has_value();
        if (const auto written = storeOrUpdate<SDTaskDo>(c, task, r.tasks))
            (stored ? out.updatedTasks : out.addedTasks).append(written->toTaskDo());
    }
    renumberTouchedLists(c, out);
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

std::optional<QString> GeneralSettingsDatabase::exportData(const std::optional<QString>& folder, QString* failure) const
{
    const QString dir = folder.value_or(defaultExportFolder());
    ExportedDataV1 data;
    for (const Area& a : SharedKey::allAreas().value())
        data.areas.append(SDArea(a));
    for (const Project& p : SharedKey::allProjects().value())
        data.projects.append(SDProject(p));
    for (const ProjectSection& s : SharedKey::allSections().value())
        data.sections.append(SDProjectSection(s));
    for (const TaskDo& t : SharedKey::allTasks().value())
        data.tasks.append(SDTaskDo(t));

    auto fail = [failure](const QString& why) -> std::optional<QString> {
        printFailure(QStringLiteral("Error exporting data"), why);
        if (failure)
            *failure = why;
        return std::nullopt;
    };
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("cannot create the folder %1").arg(dir));
    if (!folder)
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = QDir(dir).filePath(QStringLiteral("AppData.json"));
    const auto written = AtomicFile::write(path, data.toJson(), 0600);
    if (!written)
        return fail(written.error);
    return path;
}

namespace {

// Reads and checks the whole file before anything is stored.
ExportedData readImportFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString line = QStringLiteral("Failed to access the file at URL: ") + path;
        printLine(line);
        throw ImportError(line);
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    const QJsonValue version = document.isObject() ? document.object().value(QStringLiteral("version")) : QJsonValue();
    if (parseError.error != QJsonParseError::NoError || !document.isObject() || !version.isDouble()
        || version.toDouble() != std::floor(version.toDouble())) {
        const QString line = QStringLiteral("Invalid file format or missing version");
        printLine(line);
        throw ImportError(parseError.error != QJsonParseError::NoError
                              ? line + QStringLiteral(": ") + parseError.errorString()
                              : line);
    }
    if (version.toInteger() != 1) {
        const QString line = QStringLiteral("Unsupported version");
        printLine(line);
        throw ImportError(line + QStringLiteral(" %1").arg(version.toInteger()));
    }
    try {
        return ExportedDataV1::fromJson(document.object()).toExportedData();
    } catch (const DecodingError& error) {
        throw ImportError(QStringLiteral("The file cannot be read: ") + error.description());
    }
}

QCoro::Task<ImportReport> rethrowing(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return ImportReport{};
}

QCoro::Task<ImportReport> finishImport(QFuture<Applied> stored)
{
    const Applied applied = co_await stored;
    auto areas = SharedKey::allAreas();
    areas.withLock([&](auto& all) { for (const auto& a : applied.areas) all.set(a); });
    auto projects = SharedKey::allProjects();
    projects.withLock([&](auto& all) { for (const auto& p : applied.projects) all.set(p); });
    auto sections = SharedKey::allSections();
    sections.withLock([&](auto& all) { for (const auto& s : applied.sections) all.set(s); });
    auto tasks = SharedKey::allTasks();
    tasks.withLock([&](auto& all) {
        for (const auto& t : applied.movedTasks)
            all.set(t);
        for (const auto& t : applied.updatedTasks)
            all.set(t);
        for (const auto& t : applied.addedTasks)
            all.set(t);
    });
    if (!applied.addedTasks.isEmpty()) {
        auto selected = SharedKey::selectedTasks();
        selected.set(QStringList{applied.addedTasks.last().id});
    }
    co_return applied.report;
}

} // namespace

// Not a coroutine itself: the job is built here and only its future enters a
// coroutine frame.
QCoro::Task<ImportReport> GeneralSettingsDatabase::importData(QString path) const
{
    ExportedData data;
    try {
        data = readImportFile(path);
    } catch (...) {
        return rethrowing(std::current_exception());
    }
    return finishImport(m_database->run<Applied>(
        [data = std::move(data)](sql::Connection& c) { return storeops::write(c, [&] { return apply(c, data); }); }));
}
