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

#include <cmath>

using namespace SDSchemaV1;

namespace {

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
};

// Gives the record as stored, so that the shared arrays get what the store holds.
template <typename M, typename V>
M storeOrUpdate(sql::Connection& c, const V& value, ImportCount& count)
{
    if (auto stored = storeops::selectById<M>(c, value.id)) {
        stored->update(value);
        stored->hadChanges = true;
        storeops::updateById(c, value.id, *stored);
        ++count.updated;
        return *stored;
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
        out.areas.append(storeOrUpdate<SDArea>(c, area, r.areas).toArea());
    }
    for (const Project& project : data.projects) {
        if (builtInProjectIDs().contains(project.id)) {
            ++r.projects.skipped;
            r.reasons.append(QStringLiteral("Project %1 skipped: it is a built-in list.").arg(project.id));
            continue;
        }
        out.projects.append(storeOrUpdate<SDProject>(c, project, r.projects).toProject());
    }
    for (const ProjectSection& section : data.sections) {
        if (!knownProjects.contains(section.projectID)) {
            ++r.sections.refused;
            r.reasons.append(
                QStringLiteral("Section %1 refused: its project %2 does not exist.").arg(section.id, section.projectID));
            continue;
        }
        out.sections.append(storeOrUpdate<SDProjectSection>(c, section, r.sections).toProjectSection());
    }
    for (const TaskDo& task : data.tasks) {
        if (!knownProjects.contains(task.projectID)) {
            ++r.tasks.refused;
            r.reasons.append(
                QStringLiteral("Task %1 refused: its project %2 does not exist.").arg(task.id, task.projectID));
            continue;
        }
        if (storeops::selectById<SDTaskDo>(c, task.id)) {
            ++r.tasks.skipped;
            r.reasons.append(QStringLiteral("Task %1 skipped: it is already stored.").arg(task.id));
            continue;
        }
        SDTaskDo record(task);
        record.hadChanges = true;
        storeops::insert(c, record);
        ++r.tasks.added;
        out.addedTasks.append(record.toTaskDo());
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

std::optional<QString> GeneralSettingsDatabase::exportData(const std::optional<QString>& folder) const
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

    auto fail = [](const QString& why) -> std::optional<QString> {
        printFailure(QStringLiteral("Error exporting data"), why);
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
    tasks.withLock([&](auto& all) { for (const auto& t : applied.addedTasks) all.set(t); });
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
