#pragma once

#include <QString>

// An exclusive advisory lock (flock) on a lock file of its own, held for the
// object's life and released by the kernel if the process dies. Processes that
// read, change and replace one shared file take it around the whole change, so
// neither undoes the other's. The lock file is made 0600 when missing.
class FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when the lock file cannot be opened; the change then runs unlocked.
    bool isLocked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
