#pragma once

#include "Platform/Calendar/VdirCalendarFolder.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <type_traits>

// The system calendar store: a vdir folder (VdirCalendarFolder) read and
// written on a worker thread of its own, and a change notification when a
// calendar folder or a file in it changes, whoever changed it, also a file
// rewritten in place (debounced). Lives on the GUI thread.
class VdirCalendarStore : public QObject {
    Q_OBJECT
public:
    // The folder is created when missing.
    VdirCalendarStore(const QString& root, const QTimeZone& localZone, QObject* parent = nullptr);
    ~VdirCalendarStore() override;

    // ~/.local/share/calendars (below $XDG_DATA_HOME).
    static QString defaultFolder();

    const std::shared_ptr<VdirCalendarFolder>& folder() const { return m_folder; }
    QString root() const { return m_folder->root(); }

    // Runs `job(folder)` on the store's worker, one job at a time, and gives its result.
    template <typename F>
    auto run(F job) -> QFuture<std::invoke_result_t<F, VdirCalendarFolder&>>
    {
        using R = std::invoke_result_t<F, VdirCalendarFolder&>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        m_pool->start([promise, folder = m_folder, job = std::move(job)]() mutable {
            if constexpr (std::is_void_v<R>) {
                job(*folder);
            } else {
                promise->addResult(job(*folder));
            }
            promise->finish();
        });
        return future;
    }

    // How long the store waits after a change for more before it tells.
    static constexpr int debounceMs = 150;

signals:
    void changed();

private:
    void watchFolders();
    void readWatch();

    std::shared_ptr<VdirCalendarFolder> m_folder;
    std::unique_ptr<QThreadPool> m_pool;
    int m_watch = -1; // inotify; only tells that something changed, the folder has its own
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<QString, int> m_watched; // folder path -> watch descriptor
    QTimer m_debounce;
};
