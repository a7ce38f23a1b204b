#pragma once

#include "Arch/Shared.h"
#include "Data/LocalStore/Stores/DataManager.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QTimer;
class SyncManager;
struct TransferProgress;
namespace arch { class BackgroundTasks; class Clock; }
namespace settings { class CardButton; }

// The Data & Sync page: the cloud-sync switch, the export of all data to a
// file and the import of such a file with its report.
class DataAndSyncView : public QWidget {
    Q_OBJECT
public:
    explicit DataAndSyncView(QWidget* parent = nullptr);

    // Where the export goes (a folder) and which file is imported; none when
    // the user cancelled. By default the file dialogs.
    using Picker = std::function<std::optional<QString>(QWidget* parent)>;
    void setExportFolderPicker(Picker picker) { m_pickExportFolder = std::move(picker); }
    void setImportFilePicker(Picker picker) { m_pickImportFile = std::move(picker); }

    bool allowCloudSync() const { return m_allowCloudSync; }
    const std::optional<QString>& errorDescription() const { return m_errorDescription; }
    bool isLoading() const { return m_isLoading; }
    bool showSuccessMessage() const { return m_showSuccessMessage; }
    // Where the last export of this page wrote its file, until the next export or import.
    const std::optional<QString>& exportedTo() const { return m_exportedTo; }

    QCheckBox* cloudSyncToggle() const { return m_toggle; }
    settings::CardButton* exportButton() const { return m_export; }
    settings::CardButton* importButton() const { return m_import; }
    QLabel* messageLine() const { return m_message; }
    QLabel* reportLabel() const { return m_report; }
    QWidget* loadingIndicator() const { return m_loading; }
    QProgressBar* progressBar() const { return m_progressBar; }
    QLabel* progressLabel() const { return m_progressLabel; }
    settings::CardButton* cancelButton() const { return m_cancel; }

    // What a report says, one line per kind of record and per refusal.
    static QString reportText(const struct ImportReport& report);

    // The user switching cloud sync.
    void setCloudSync(bool on);
    void exportAllData();
    void importData();
    // Stops the running export or import; the store and the folder stay as they were.
    void cancelTransfer();

signals:
    void importEnded();
    void exportEnded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setErrorDescription(std::optional<QString> text);
    void setShowSuccessMessage(bool show);
    void setLoading(bool loading, const QString& what = {});
    void showProgress();
    void setNotice(std::optional<QString> text);
    void renderMessage();
    void clearLater(std::function<void(DataAndSyncView*)> clear);

    arch::Shared<bool> m_cloudSync;
    DataManager m_swiftData;
    std::shared_ptr<SyncManager> m_syncManager;
    std::shared_ptr<arch::BackgroundTasks> m_tasks;
    std::shared_ptr<arch::Clock> m_mainQueue;
    bool m_allowCloudSync = false;
    std::optional<QString> m_errorDescription;
    bool m_isLoading = false;
    bool m_showSuccessMessage = false;
    std::optional<QString> m_exportedTo;
    // A cancelled export or import, until the next one.
    std::optional<QString> m_notice;
    std::shared_ptr<TransferProgress> m_transfer;
    Picker m_pickExportFolder;
    Picker m_pickImportFile;

    QCheckBox* m_toggle;
    QWidget* m_controls;
    QWidget* m_loading;
    QLabel* m_progressLabel;
    QProgressBar* m_progressBar;
    settings::CardButton* m_cancel;
    QTimer* m_progressTimer;
    settings::CardButton* m_export;
    settings::CardButton* m_import;
    QLabel* m_message;
    QLabel* m_report;
};
