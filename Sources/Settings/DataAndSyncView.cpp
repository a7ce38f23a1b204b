/*
 * Builds a settings page that switches cloud sync and moves the user's data to and from a file. An
 * export or import asks a picker for a path, swaps the controls for a progress area and runs as a
 * background task. Page and task share one progress object: a timer polls it for the bar, and
 * cancelling sets a flag on it. When the task ends, it restores the controls, records the outcome
 * in one of four message states and emits its ended signal. Tasks hold the page through a QPointer
 * and check it after waiting, because the page may be destroyed meanwhile.
 */
#include "Settings/DataAndSyncView.h"

#include "Arch/BackgroundTasks.h"
#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"
#include "Components/Base/Paint.h"
#include "Components/Controls/CheckBox.h"
#include "Components/Files/FileChooser.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Data/LocalStore/Export/GeneralSettingsDatabase.h"
#include "Data/Sync/SyncManager.h"
#include "Models/SharedKeys.h"
#include "Platform/Settings/TypedSettings.h"
#include "Settings/SettingsWidgets.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

using settings::CardButton;

namespace {

// Applies to the error and success messages only; a notice or the exported path stays until the
// next export or import starts.
constexpr std::chrono::milliseconds kMessageLifetime{2000};

// A template because callers pass either a fixed QColor or a pointer to a Theme function.
template <typename Color>
QLabel* footnote(QWidget* owner, const QString& text, Color color)
{
    QLabel* label = settings::textLabel(text, TextStyle::Footnote, std::nullopt, color, owner);
    label->setWordWrap(true);
    return label;
}

// A key whose wording lives in the catalog: the English wording when the catalog has none.
QString catalog(const char* key, const char* english)
{
    // tr() hands back its argument when there is no translation, so getting the key itself back
    // means the catalog lacks it. The English text then goes through tr() as well.
    const QString translated = DataAndSyncView::tr(key);
    return translated == QLatin1String(key) ? DataAndSyncView::tr(english) : translated;
}

QString countLine(const QString& kind, const ImportCount& count)
{
    // Each arg() fills the lowest marker still left, so the calls must follow the order of the
    // numbers. Counts of 3, 1, 5, 0 and 0 for Tasks give "Tasks: 3 added, 1 updated, 5 unchanged,
    // 0 skipped, 0 refused".
    return DataAndSyncView::tr("%1: %2 added, %3 updated, %4 unchanged, %5 skipped, %6 refused")
        .arg(kind)
        .arg(count.added)
        .arg(count.updated)
        .arg(count.unchanged)
        .arg(count.skipped)
        .arg(count.refused);
}

// Written after a successful export and read by startFolder(), which serves both file dialogs.
const QString lastExportFolderKey = QStringLiteral("lastExportFolder");

// Where the user's own files are: the folder of the last export while it is
// there, else the home folder; never the program's private folder.
QString startFolder()
{
    // The folder is checked on every call, since it may have been deleted or unmounted after it
    // was stored.
    if (const auto last = TypedSettings::instance().value(lastExportFolderKey)) {
        const QString folder = last->toString();
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

} // namespace

// The four count lines are present even when their counts are zero; the reasons follow, so a
// report with two reasons has six lines.
QString DataAndSyncView::reportText(const ImportReport& report)
{
    QStringList lines{countLine(tr("Areas"), report.areas), countLine(tr("Projects"), report.projects),
                      countLine(tr("Sections"), report.sections), countLine(tr("Tasks"), report.tasks)};
    lines << report.reasons;
    return lines.join(QLatin1Char('\n'));
}

DataAndSyncView::DataAndSyncView(QWidget* parent)
    : QWidget(parent)
    , m_cloudSync(SharedKey::cloudSync())
    , m_swiftData(arch::dependency<SwiftDataProvider>())
    , m_syncManager(arch::dependency<SyncManagerProvider>())
    , m_tasks(arch::dependency<arch::BackgroundTasksProvider>())
    , m_mainQueue(arch::dependency<arch::MainQueueProvider>())
{
    setAccessibleName(tr("Data and Sync"));
    setWindowTitle(tr("Data and Sync"));
    // The default pickers call startFolder() when they run, not here, so an export changes where
    // the next dialog opens. An empty result means the user backed out.
    m_pickExportFolder = [](QWidget* parent) -> std::optional<QString> {
        return FileChooser::chooseFolder(parent, tr("Export All Data"), startFolder());
    };
    m_pickImportFile = [](QWidget* parent) -> std::optional<QString> {
        // Only export files: the folder may hold other JSON files.
        return FileChooser::chooseFile(parent, tr("Import Data"), startFolder(), tr("Exported data (AppData*.json)"));
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* page = nullptr;
    // scrollPage() sets `page` through its reference argument, so this must run before anything is
    // added to `page`.
    outer->addWidget(settings::scrollPage(this, page));
    page->setSpacing(48);
    page->setContentsMargins(settings::kPadding, settings::kPadding, settings::kPadding, settings::kPadding);

    auto* sync = new QVBoxLayout;
    sync->setSpacing(16);
    sync->addWidget(settings::textLabel(tr("Cloud Sync"), TextStyle::Headline, std::nullopt, &Theme::customGray, this));
    auto* row = new settings::CardRow(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(settings::kPadding, 14, settings::kPadding, 14);
    rowLayout->setSpacing(8);
    auto* icon = new QLabel(row);
    const double size = Paint::symbolSize(customFont(TextStyle::Body, QFont::Medium));
    icon->setPixmap(SymbolIcons::pixmap(QStringLiteral("cloud.fill"), Theme::customGray(), size, devicePixelRatioF()));
    // Rounded up so that a fractional symbol size does not cut the icon's edge.
    icon->setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    rowLayout->addWidget(icon);
    rowLayout->addWidget(settings::textLabel(tr("Cloud sync"), TextStyle::Body, std::nullopt, QColor(), row));
    rowLayout->addStretch(1);
    m_toggle = new CheckBox(row);
    m_toggle->setAccessibleName(tr("Cloud sync"));
    rowLayout->addWidget(m_toggle);
    sync->addWidget(row);
    sync->addWidget(footnote(this,
                             catalog("cloudSyncDescription",
                                     "Keeps your tasks, projects, areas and pet the same on every computer you sign "
                                     "in on. What is synced is encrypted with your recovery code first."),
                             &Theme::customGray));
    page->addLayout(sync);

    auto* data = new QVBoxLayout;
    data->setSpacing(16);
    data->addWidget(
        settings::textLabel(tr("Data Export and Import"), TextStyle::Headline, std::nullopt, &Theme::customGray, this));
    // While an export or import runs: how far it is, and its cancel.
    m_loading = new QWidget(this);
    auto* loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    loadingLayout->setSpacing(8);
    m_progressLabel = footnote(m_loading, tr("Importing data..."), &Theme::customGray);
    loadingLayout->addWidget(m_progressLabel);
    m_progressBar = new QProgressBar(m_loading);
    m_progressBar->setAccessibleName(tr("Progress"));
    // A range of 0 to 0 makes QProgressBar show a busy indicator, used until the total is known.
    m_progressBar->setRange(0, 0);
    m_progressBar->setTextVisible(false);
    loadingLayout->addWidget(m_progressBar);
    m_cancel = new CardButton({CardButton::Line{tr("Cancel"), TextStyle::Body, std::nullopt,
                                                [] { return Theme::customAccent(); }, {}, false}},
                              14, m_loading);
    loadingLayout->addWidget(m_cancel);
    m_loading->hide();
    // The progress object is polled ten times a second. The timer is only created here;
    // setLoading() starts and stops it.
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(100);
    connect(m_progressTimer, &QTimer::timeout, this, &DataAndSyncView::showProgress);
    data->addWidget(m_loading);
    // Holds what must not be used during a transfer, and the message lines with it, so one
    // setVisible() call covers them. The sync switch is outside and stays usable.
    m_controls = new QWidget(this);
    auto* controls = new QVBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(16);
    const auto accent = [] { return Theme::customAccent(); };
    m_export = new CardButton({CardButton::Line{tr("Export All Data"), TextStyle::Body, std::nullopt, accent, {}, false}},
                              14, m_controls);
    m_import = new CardButton({CardButton::Line{tr("Import Data"), TextStyle::Body, std::nullopt, accent, {}, false}}, 14,
                              m_controls);
    controls->addWidget(m_export);
    controls->addWidget(m_import);
    controls->addWidget(footnote(m_controls,
                                 catalog("exportDataDescription",
                                         "Export saves all your tasks, sections, projects and areas in one JSON "
                                         "file. Import reads such a file back: what is new is added, what changed "
                                         "is updated."),
                                 &Theme::customGray));
    m_message = footnote(m_controls, QString(), QColor());
    m_message->setAccessibleName(tr("Data message"));
    // The exported file's path can be copied from it.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    controls->addWidget(m_message);
    m_report = footnote(m_controls, QString(), &Theme::customGray);
    m_report->setAccessibleName(tr("Import report"));
    m_report->hide();
    controls->addWidget(m_report);
    data->addWidget(m_controls);
    page->addLayout(data);
    page->addStretch(1);
    // No message state is set yet, so this hides the empty message label.
    renderMessage();

    // clicked is emitted for user action but not by setChecked(). With toggled, merely showing the
    // page could call setCloudSync() and start an upload.
    connect(m_toggle, &QCheckBox::clicked, this, &DataAndSyncView::setCloudSync);
    connect(m_export, &QAbstractButton::clicked, this, &DataAndSyncView::exportAllData);
    connect(m_import, &QAbstractButton::clicked, this, &DataAndSyncView::importData);
    connect(m_cancel, &QAbstractButton::clicked, this, &DataAndSyncView::cancelTransfer);
}

void DataAndSyncView::showEvent(QShowEvent* event)
{
    // The setting is read again each time the page is shown, which picks up a change made
    // elsewhere while it was hidden.
    QWidget::showEvent(event);
    // Showing the stored setting is not switching it: nothing is uploaded.
    m_allowCloudSync = m_cloudSync.value();
    m_toggle->setChecked(m_allowCloudSync);
}

void DataAndSyncView::setCloudSync(bool on)
{
    m_allowCloudSync = on;
    // A click has already changed the box; this brings it in line when the method is called from
    // code.
    if (m_toggle->isChecked() != on)
        m_toggle->setChecked(on);
    m_cloudSync.set(on);
    const std::shared_ptr<SyncManager> sync = m_syncManager;
    if (on) {
        sync->uploadLocalData();
        sync->startSync();
        return;
    }
    // Off: the record collections stop listening to the cloud.
    m_tasks->run(arch::TaskPriority::high, QStringLiteral("Detach cloud listeners"),
                 [sync]() -> QCoro::Task<> { co_await sync->detachListeners(); });
}

void DataAndSyncView::exportAllData()
{
    // The buttons are hidden during a transfer, but this method is public, and a second run would
    // replace m_transfer while the first is still using its own.
    if (m_isLoading)
        return;
    const std::optional<QString> folder = m_pickExportFolder(this);
    if (!folder)
        return;
    // Done only once a folder is chosen, so backing out of the dialog keeps the earlier message.
    // The path is reset before setNotice(), whose redraw then removes both from the screen.
    m_exportedTo.reset();
    setNotice(std::nullopt);
    // Must come before m_transfer is copied below, because setLoading() creates it.
    setLoading(true, tr("Exporting data..."));
    const QPointer<DataAndSyncView> self(this);
    const GeneralSettingsDatabase exporter = m_swiftData.settingsDB;
    const std::shared_ptr<TransferProgress> progress = m_transfer;
    const QString target = *folder;
    // The task works on copies and never on `this`. Captures live in the lambda object, not in the
    // coroutine's frame, so the lambda has to last until the coroutine ends.
    m_tasks->run(arch::TaskPriority::userInitiated, QStringLiteral("Export data"),
                 [self, exporter, progress, target]() -> QCoro::Task<> {
                     const ExportResult result = co_await exporter.exportToFolder(target, progress);
                     if (!self)
                         co_return;
                     self->setLoading(false);
                     // Checked before the path, so that a cancelled export is reported as a notice
                     // and not as an error.
                     if (result.cancelled) {
                         self->setNotice(tr("The export was cancelled: no file was written."));
                     } else if (!result.path) {
                         self->setErrorDescription(tr("Error exporting data: %1.").arg(result.failure));
                         printLine(QStringLiteral("Error exporting data"));
                     } else {
                         // Kept until the next export or import: the user goes and finds the file.
                         self->m_exportedTo = QDir::toNativeSeparators(*result.path);
                         // Stores the folder without the file name: /data/out/AppData.json is
                         // remembered as /data/out.
                         TypedSettings::instance().setValue(lastExportFolderKey,
                                                            QFileInfo(*result.path).absolutePath());
                         self->renderMessage();
                     }
                     // Emitted last, so listeners find the loading state and the message already
                     // updated, whatever the outcome.
                     emit self->exportEnded();
                 });
}

void DataAndSyncView::importData()
{
    if (m_isLoading)
        return;
    const std::optional<QString> file = m_pickImportFile(this);
    if (!file)
        return;
    m_exportedTo.reset();
    setNotice(std::nullopt);
    setLoading(true, tr("Importing data..."));
    const QPointer<DataAndSyncView> self(this);
    const GeneralSettingsDatabase importer = m_swiftData.settingsDB;
    const std::shared_ptr<SyncManager> sync = m_syncManager;
    const arch::Shared<bool> cloudSync = m_cloudSync;
    const std::shared_ptr<TransferProgress> progress = m_transfer;
    const QString path = *file;
    m_tasks->run(arch::TaskPriority::userInitiated, QStringLiteral("Import data"),
                 [self, importer, sync, cloudSync, path, progress]() -> QCoro::Task<> {
                     std::optional<QString> failure;
                     bool cancelled = false;
                     ImportReport report;
                     // The specific handlers come first: a std::exception handler above them would
                     // also catch any of those types derived from it.
                     try {
                         report = co_await importer.importData(path, progress);
                     } catch (const TransferCancelled&) {
                         cancelled = true;
                     } catch (const ImportError& error) {
                         failure = error.reason();
                     } catch (const std::exception& error) {
                         failure = QString::fromUtf8(error.what());
                     }
                     // Runs before the page check, so imported data is uploaded even if the page
                     // is gone. The setting is read now, not at the start, so a switch made during
                     // the import counts.
                     if (!failure && !cancelled && cloudSync.value())
                         sync->uploadLocalData();
                     if (!self)
                         co_return;
                     self->setLoading(false);
                     if (cancelled) {
                         // The label may still hold the report of an earlier import, which would
                         // look like the result of this one.
                         self->m_report->hide();
                         self->setNotice(tr("The import was cancelled: nothing was changed."));
                     } else if (failure) {
                         self->m_report->hide();
                         self->setErrorDescription(*failure);
                     } else {
                         self->m_report->setText(reportText(report));
                         self->m_report->show();
                         // The success message disappears after its lifetime, while the report
                         // stays visible under it.
                         self->setShowSuccessMessage(true);
                     }
                     emit self->importEnded();
                 });
}

void DataAndSyncView::cancelTransfer()
{
    // m_transfer is null when nothing runs. Once `finishing` is set, the transfer can no longer be
    // cancelled.
    if (!m_transfer || m_transfer->finishing.load())
        return;
    // This only raises a flag. The page stays in its loading state until the task itself ends and
    // calls setLoading(false).
    m_transfer->cancelled.store(true);
    // Besides blocking a second click, the disabled button keeps showProgress() from replacing
    // "Cancelling..." with "Saving...".
    m_cancel->setEnabled(false);
    m_progressLabel->setText(tr("Cancelling..."));
}

void DataAndSyncView::showProgress()
{
    if (!m_transfer)
        return;
    if (m_transfer->finishing.load() && m_cancel->isEnabled()) {
        // Nothing is left to cancel: what was read is being saved.
        m_cancel->setEnabled(false);
        m_progressLabel->setText(tr("Saving..."));
    }
    const qint64 total = m_transfer->total.load();
    // The total is not known yet; returning here also avoids a division by zero below.
    if (total <= 0) {
        m_progressBar->setRange(0, 0);
        return;
    }
    // Per mille: the bar's range is an int, a file's size may not be.
    const qint64 done = std::min(m_transfer->done.load(), total);
    m_progressBar->setRange(0, 1000);
    // Multiplying first keeps the integer division useful: 1,500,000 of 4,000,000 gives 375,
    // whereas dividing first would give 0 until the very end. `done` is capped at the total, so
    // the value never exceeds 1000.
    m_progressBar->setValue(int(done * 1000 / total));
}

void DataAndSyncView::setNotice(std::optional<QString> text)
{
    m_notice = std::move(text);
    renderMessage();
}

void DataAndSyncView::setErrorDescription(std::optional<QString> text)
{
    // Only a change from no error to an error starts a timer. A text that replaces another keeps
    // the running one: an error set at 0 s and replaced at 1.5 s is cleared at 2 s.
    const bool appears = !m_errorDescription && text;
    m_errorDescription = std::move(text);
    renderMessage();
    if (appears)
        clearLater([](DataAndSyncView* view) { view->setErrorDescription(std::nullopt); });
}

void DataAndSyncView::setShowSuccessMessage(bool show)
{
    // Same rule as for errors. The delayed call passes false, so clearing the message does not
    // start another timer.
    const bool appears = !m_showSuccessMessage && show;
    m_showSuccessMessage = show;
    renderMessage();
    if (appears)
        clearLater([](DataAndSyncView* view) { view->setShowSuccessMessage(false); });
}

void DataAndSyncView::clearLater(std::function<void(DataAndSyncView*)> clear)
{
    const QPointer<DataAndSyncView> self(this);
    const std::shared_ptr<arch::Clock> clock = m_mainQueue;
    m_tasks->run(arch::TaskPriority::userInitiated, QStringLiteral("Clear data message"),
                 [self, clock, clear]() -> QCoro::Task<> {
                     // The wait uses the injected clock. The page is checked only afterwards, as
                     // it can be destroyed during the sleep.
                     co_await clock->sleep(kMessageLifetime);
                     if (self)
                         clear(self.data());
                 });
}

void DataAndSyncView::setLoading(bool loading, const QString& what)
{
    m_isLoading = loading;
    if (loading) {
        // A fresh object for each transfer, so a cancel flag or count from the previous one cannot
        // carry over.
        m_transfer = std::make_shared<TransferProgress>();
        m_progressLabel->setText(what);
        m_progressBar->setRange(0, 0);
        m_cancel->setEnabled(true);
        m_progressTimer->start();
    } else {
        m_progressTimer->stop();
        // Drops only the page's reference; a task that still holds its copy can go on using it.
        m_transfer.reset();
    }
    // Exactly one of the two areas is meant to show: progress during a transfer, controls
    // otherwise.
    m_loading->setVisible(loading);
    m_controls->setVisible(!loading);
}

void DataAndSyncView::renderMessage()
{
    // Several states can be set at once, and the first match wins: error, success, notice, then
    // exported path. If an export finishes while an import error is still showing, the error stays
    // until its timer clears it, and that redraw brings up the path.
    if (m_errorDescription) {
        m_message->setText(*m_errorDescription);
        settings::setTextColor(m_message, &Theme::redText);
        m_message->show();
    } else if (m_showSuccessMessage) {
        m_message->setText(tr("Data imported successfully"));
        settings::setTextColor(m_message, &Theme::greenText);
        m_message->show();
    } else if (m_notice) {
        m_message->setText(*m_notice);
        settings::setTextColor(m_message, &Theme::customGray);
        m_message->show();
    } else if (m_exportedTo) {
        m_message->setText(tr("All data was exported to %1").arg(*m_exportedTo));
        settings::setTextColor(m_message, &Theme::greenText);
        m_message->show();
    } else {
        m_message->clear();
        // Hidden as well as cleared, so the layout keeps no gap for an empty line.
        m_message->hide();
    }
}
