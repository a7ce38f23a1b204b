#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

// Copies a store's write-ahead log back into its file on a thread and a
// connection of its own, so that a commit does not wait for the copy and its
// syncs (SQLite would run them inside the commit that finds the log past a
// thousand pages). A log far past that, which the copy cannot keep up with,
// is still copied by the commit itself: the log stays bounded.
class WalCheckpointer {
public:
    // Pages of log from which the thread copies it, and from which a commit does.
    static constexpr int kCopyFrom = 1000;
    static constexpr int kCopyInCommitFrom = 8000;

    WalCheckpointer() = default;
    // Ends the thread; the store's connection must be closed before.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Takes over the copies of the connection's log (on the connection's
    // thread); `path` names the store's file.
    void attach(sqlite3* connection, const QString& path);
    // Copies made on the thread so far.
    int copies() const { return m_copies.load(); }

private:
    static int afterCommit(void* self, sqlite3* connection, const char* database, int pages);
    void loop();

    QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_wanted = false;
    bool m_stopping = false;
    std::atomic<int> m_copies{0};
    std::thread m_thread;
};
