#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Replaces a file in one step: the bytes go to a temporary file in the same
// folder, are flushed to disk, and the temporary file is renamed over the
// target. A reader sees the old content or the new one, never a part; a crash
// leaves the old file. The folder is created when missing.
namespace AtomicFile {

struct Result {
    bool ok = false;
    QString error; // why it failed, for the caller's log line
    explicit operator bool() const { return ok; }
};

// `mode` is the new file's permission bits (0600: the user's data, owner only).
Result write(const QString& path, const QByteArray& bytes, mode_t mode = 0600);

// The same written in pieces: the target changes only at commit(); a writer
// dropped before it (a failure, a cancel) removes its temporary file.
class Writer {
public:
    explicit Writer(QString path, mode_t mode = 0600);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // False (with why in error()) once anything failed.
    bool append(const char* data, qsizetype size);
    bool append(const QByteArray& bytes) { return append(bytes.constData(), bytes.size()); }
    Result commit();
    const QString& error() const { return m_error; }

private:
    void discard();

    QString m_path;
    QByteArray m_temporary;
    int m_fd = -1;
    QString m_error;
};

} // namespace AtomicFile
