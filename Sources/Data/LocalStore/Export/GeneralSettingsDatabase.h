#pragma once

#include "Data/LocalStore/Export/ExportedData.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

class ModelActorDatabase;

// What an import did with the records of one kind.
struct ImportCount {
    int added = 0;
    int updated = 0;
    // Stored already with every value the file gives.
    int unchanged = 0;
    int skipped = 0;
    int refused = 0;
    bool operator==(const ImportCount&) const = default;
};

struct ImportReport {
    ImportCount areas;
    ImportCount projects;
    ImportCount sections;
    ImportCount tasks;
    // One line per record skipped or refused, saying why.
    QStringList reasons;
};

// A file the import refused as a whole; nothing was added.
class ImportError : public std::runtime_error {
public:
    explicit ImportError(const QString& reason) : std::runtime_error(reason.toStdString()), m_reason(reason) {}
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// How far a running export or import is, shared with the page that shows
// it; the page sets `cancelled` to stop it.
struct TransferProgress {
    std::atomic<qint64> done{0};
    // 0 while unknown.
    std::atomic<qint64> total{0};
    std::atomic<bool> cancelled{false};
    // Past the last point a cancel can stop: what remains is the commit.
    std::atomic<bool> finishing{false};
};

// An export or import stopped by its cancel: nothing was written.
class TransferCancelled : public std::runtime_error {
public:
    TransferCancelled() : std::runtime_error("cancelled") {}
};

struct ExportResult {
    // The written file; none when it failed or was cancelled.
    std::optional<QString> path;
    QString failure;
    bool cancelled = false;
};

// Export and import of all tasks, sections, projects and areas as "AppData.json".
class GeneralSettingsDatabase {
public:
    explicit GeneralSettingsDatabase(std::shared_ptr<ModelActorDatabase> database = {});

    // Writes every stored area, project, section and task (with the built-in
    // lists and "No Area" that the shared arrays hold) to "AppData.json" in
    // `folder` (a private folder of the application when none is given), read
    // in one read transaction on the store's thread and written as it is
    // read. The file appears whole at the end or not at all.
    QCoro::Task<ExportResult> exportToFolder(std::optional<QString> folder,
                                             std::shared_ptr<TransferProgress> progress = {}) const;
    // The same, waited for: the file's location, none on failure, with why in
    // `failure` when one is given.
    std::optional<QString> exportData(const std::optional<QString>& folder = std::nullopt,
                                      QString* failure = nullptr) const;

    // Reads a file the user picked. Refuses the whole file (ImportError) when it
    // cannot be read, is no JSON object with version 1, or any record fails to
    // decode. Otherwise adds new records, updates stored ones by id where the
    // file differs, leaves out "No Area" and the built-in lists, refuses
    // sections and tasks of unknown projects, all in one transaction, and
    // updates the shared arrays. The file is read a piece at a time on the
    // store's thread, checked whole before the first write; a cancel
    // (TransferCancelled) or any failure leaves the store as it was.
    QCoro::Task<ImportReport> importData(QString path, std::shared_ptr<TransferProgress> progress = {}) const;

    // The folder exports go to when the caller names none.
    static QString defaultExportFolder();

private:
    std::shared_ptr<ModelActorDatabase> m_database;
};
