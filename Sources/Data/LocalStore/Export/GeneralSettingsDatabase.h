#pragma once

#include "Data/LocalStore/Export/ExportedData.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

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

// Export and import of all tasks, sections, projects and areas as "AppData.json".
class GeneralSettingsDatabase {
public:
    explicit GeneralSettingsDatabase(std::shared_ptr<ModelActorDatabase> database = {});

    // Writes the shared arrays to "AppData.json" in `folder` (a private folder of
    // the application when none is given); the file's location, none on failure,
    // with why in `failure` when one is given.
    std::optional<QString> exportData(const std::optional<QString>& folder = std::nullopt,
                                      QString* failure = nullptr) const;

    // Reads a file the user picked. Refuses the whole file (ImportError) when it
    // cannot be read, is no JSON object with version 1, or any record fails to
    // decode. Otherwise adds new records, updates stored ones by id where the
    // file differs, leaves out "No Area" and the built-in lists, refuses
    // sections and tasks of unknown projects, all in one transaction, and
    // updates the shared arrays.
    QCoro::Task<ImportReport> importData(QString path) const;

    // The folder exports go to when the caller names none.
    static QString defaultExportFolder();

private:
    std::shared_ptr<ModelActorDatabase> m_database;
};
