/*
 * Fills a temporary file beside the target and renames it over the target, either in one call or
 * piece by piece through a Writer. Both ways run in the same order: make the folder, create the
 * temporary file, set its mode, write, fsync, close, rename, then fsync the folder. A failure
 * after the temporary file exists, up to and including the rename, unlinks it and returns text
 * built from errno. Writer's state is its m_fd: non-negative while the temporary file is open, -1
 * when nothing is left to append to or commit.
 */
#include "Platform/Files/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {
namespace {

// Reads errno, so call it before close or unlink, which may overwrite the cause.
QString systemError(const QString& what, const QString& path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// write may take fewer bytes than asked, so this loops until none are left. Empty input succeeds
// without a call, and after false errno still belongs to the failed write.
bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            // A signal came before any byte was taken, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

} // namespace

Result write(const QString& path, const QByteArray& bytes, mode_t mode)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return {false, QStringLiteral("cannot create the folder %1").arg(folder)};

    // The same folder means the same file system, which rename needs. For /a/b.conf the template
    // is /a/.b.conf.XXXXXX, and mkstemp writes the real name into this buffer.
    QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return {false, systemError(QStringLiteral("cannot create a temporary file beside"), path)};
    auto fail = [&](const QString& what) {
        Result result{false, systemError(what, path)};
        ::close(fd);
        ::unlink(temporary.constData());
        return result;
    };
    // fchmod ignores the umask, so the file gets exactly these bits, and it has them before any
    // content.
    if (::fchmod(fd, mode) != 0)
        return fail(QStringLiteral("cannot set the mode of"));
    if (!writeAll(fd, bytes))
        return fail(QStringLiteral("cannot write"));
    // The content must be on disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (::fsync(fd) != 0)
        return fail(QStringLiteral("cannot flush"));
    // Handled apart from fail, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        Result result{false, systemError(QStringLiteral("cannot close"), path)};
        ::unlink(temporary.constData());
        return result;
    }
    if (::rename(temporary.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        Result result{false, systemError(QStringLiteral("cannot replace"), path)};
        ::unlink(temporary.constData());
        return result;
    }
    // The rename itself lasts once the folder is on disk.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    // The target is already replaced here, so a folder that cannot be opened or flushed does not
    // turn the result into a failure.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {true, {}};
}

// A constructor cannot return a Result, so a failure leaves m_fd at -1 and its reason in m_error;
// append then returns false and commit returns that reason.
Writer::Writer(QString path, mode_t mode) : m_path(std::move(path))
{
    const QFileInfo info(m_path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("cannot create the folder %1").arg(folder);
        return;
    }
    m_temporary = QFile::encodeName(folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    m_fd = ::mkstemp(m_temporary.data());
    if (m_fd < 0) {
        m_error = systemError(QStringLiteral("cannot create a temporary file beside"), m_path);
        return;
    }
    if (::fchmod(m_fd, mode) != 0) {
        m_error = systemError(QStringLiteral("cannot set the mode of"), m_path);
        discard();
    }
}

Writer::~Writer()
{
    discard();
}

// Does nothing once m_fd is -1, so the destructor may call it after a failure or a commit without
// touching the target.
void Writer::discard()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    ::unlink(m_temporary.constData());
    m_fd = -1;
}

bool Writer::append(const char* data, qsizetype size)
{
    if (m_fd < 0)
        return false;
    // fromRawData wraps the caller's bytes without copying; they are needed only until writeAll
    // returns.
    if (!writeAll(m_fd, QByteArray::fromRawData(data, size))) {
        m_error = systemError(QStringLiteral("cannot write"), m_path);
        // One failed write ends the writer: a gap in the content could not be repaired by later
        // pieces.
        discard();
        return false;
    }
    return true;
}

Result Writer::commit()
{
    if (m_fd < 0)
        return {false, m_error};
    const auto fail = [this](const QString& what) {
        m_error = systemError(what, m_path);
        discard();
        return Result{false, m_error};
    };
    if (::fsync(m_fd) != 0)
        return fail(QStringLiteral("cannot flush"));
    // Gives up the descriptor first, so discard can no longer close it again; from here each
    // failure path unlinks the temporary file itself.
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) {
        m_error = systemError(QStringLiteral("cannot close"), m_path);
        ::unlink(m_temporary.constData());
        return {false, m_error};
    }
    const QFileInfo info(m_path);
    if (::rename(m_temporary.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        m_error = systemError(QStringLiteral("cannot replace"), m_path);
        ::unlink(m_temporary.constData());
        return {false, m_error};
    }
    const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {true, {}};
}

} // namespace AtomicFile
