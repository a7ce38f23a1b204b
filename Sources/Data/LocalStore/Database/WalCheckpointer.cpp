/*
 * Runs passive checkpoints of a write-ahead log, choosing after each commit which thread does the
 * copy. The hook set by attach() sees the log's size in pages: 999 does nothing, 1000 wakes the
 * copying thread, 8000 copies within the commit. The hook and the destructor steer loop() through
 * two flags guarded by m_mutex.
 */
#include "Data/LocalStore/Database/WalCheckpointer.h"

#include <QFile>

#include <sqlite3.h>

WalCheckpointer::~WalCheckpointer()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void WalCheckpointer::attach(sqlite3* connection, const QString& path)
{
    // loop() reads the path without the lock, so it must be set before a commit can start the
    // thread.
    m_path = path;
    // Replaces SQLite's own copy after a commit.
    sqlite3_wal_hook(connection, &WalCheckpointer::afterCommit, this);
}

int WalCheckpointer::afterCommit(void* self, sqlite3* connection, const char* database, int pages)
{
    auto* checkpointer = static_cast<WalCheckpointer*>(self);
    if (pages >= kCopyInCommitFrom) {
        sqlite3_wal_checkpoint_v2(connection, database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    if (pages < kCopyFrom)
        return SQLITE_OK;
    {
        const std::lock_guard lock(checkpointer->m_mutex);
        if (checkpointer->m_stopping)
            return SQLITE_OK;
        // Set before the thread is started or notified, so loop() finds the request even if it was
        // not yet waiting.
        checkpointer->m_wanted = true;
        if (!checkpointer->m_thread.joinable()) {
            try {
                checkpointer->m_thread = std::thread([checkpointer] { checkpointer->loop(); });
            } catch (const std::system_error&) {
                // No thread to be had: the commit copies, as SQLite would.
                checkpointer->m_wanted = false;
                sqlite3_wal_checkpoint_v2(connection, database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
                return SQLITE_OK;
            }
        }
    }
    checkpointer->m_wake.notify_one();
    return SQLITE_OK;
}

void WalCheckpointer::loop()
{
    sqlite3* connection = nullptr;
    const QByteArray name = QFile::encodeName(m_path);
    if (sqlite3_open_v2(name.constData(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        // The commits copy past the larger size.
        sqlite3_close(connection);
        return;
    }
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_wanted || m_stopping; });
            if (m_stopping)
                break;
            // Cleared before the copy: a commit arriving during it asks for another round, and
            // several such commits share one.
            m_wanted = false;
        }
        // Passive: neither the store's writes nor its reads wait for the copy.
        if (sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK)
            ++m_copies;
    }
    sqlite3_close(connection);
}
