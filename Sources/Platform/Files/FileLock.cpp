/*
 * Opens or creates the lock file, waits in flock until the lock is granted, and keeps the
 * descriptor in m_fd until destruction.
 */
#include "Platform/Files/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FileLock::FileLock(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and holding the
    // lock on.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return;
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the last descriptor releases the lock
}
