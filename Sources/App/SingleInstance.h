#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QLocalServer;

// One running program per user: the first start listens on a local socket in
// the user's runtime folder (or a 0700 folder of its own); a later start hands
// it the URLs of its command line and exits. A socket folder that is not the
// user's own is used for neither.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Limits of what a message may carry; longer ones are refused whole.
    static constexpr int maxUrls = 16;
    static constexpr int maxUrlLength = 8192;
    static constexpr int maxMessageBytes = 256 * 1024;

    // `socketPath`: the socket file; empty for the user's default.
    explicit SingleInstance(QString socketPath = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();
    // The socket in the runtime folder, or without one in a folder of ours in `tempFolder`.
    static QString socketPathIn(const QString& runtimeFolder, const QString& tempFolder);
    // The URLs among the arguments (program name first, as in argv); other
    // arguments are dropped.
    static QList<QUrl> urlsFromArguments(const QStringList& arguments);

    // True when this process is now the running instance; false when another
    // one took `urls` (then this process should exit).
    bool start(const QList<QUrl>& urls);
    bool isPrimary() const { return m_server != nullptr; }
    const QString& socketPath() const { return m_path; }

    // The message format, also read by the listening side.
    static QByteArray encode(const QList<QUrl>& urls);
    static std::optional<QList<QUrl>> decode(const QByteArray& message);

signals:
    // Another start's URLs (empty: it was started without any).
    void activated(const QList<QUrl>& urls);

private:
    bool handOver(const QList<QUrl>& urls) const;
    void accept();

    QString m_path;
    QLocalServer* m_server = nullptr;
};
