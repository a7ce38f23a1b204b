#include "App/SingleInstance.h"

#include "Platform/Log/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>
#include <VelCore/JsonDocument.h>

VELBIN_LOG_CATEGORY(lcSingleInstance, "SingleInstance")

namespace {
constexpr int kTimeoutMs = 2000;

bool acceptable(const QUrl& url)
{
    return url.isValid() && !url.scheme().isEmpty() && !url.isLocalFile() && url.toString().size() <= SingleInstance::maxUrlLength;
}

// Why the folder is no place for our socket, or empty when it is the user's
// own: another user who owns it could listen there first and take the
// sign-in redirects handed over.
QString unsafeFolder(const QString& dir)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(dir).constData(), &info) != 0)
        return QStringLiteral("it cannot be read");
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("it is not a folder");
    if (info.st_uid != ::getuid())
        return QStringLiteral("it belongs to another user");
    return QString();
}
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_path(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    return socketPathIn(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), QDir::tempPath());
}

QString SingleInstance::socketPathIn(const QString& runtimeFolder, const QString& tempFolder)
{
    const QString uid = QString::number(getuid());
    if (!runtimeFolder.isEmpty())
        return runtimeFolder + QStringLiteral("/velbin-%1.socket").arg(uid);
    // No runtime folder: a folder of our own (start() makes it 0700), never a
    // name in the shared one that another user could take first.
    return tempFolder + QStringLiteral("/velbin-%1/velbin.socket").arg(uid);
}

QList<QUrl> SingleInstance::urlsFromArguments(const QStringList& arguments)
{
    QList<QUrl> urls;
    for (qsizetype i = 1; i < arguments.size() && urls.size() < maxUrls; ++i) {
        const QString& argument = arguments.at(i);
        if (argument.startsWith(QLatin1Char('-')) || argument.size() > maxUrlLength)
            continue;
        const QUrl url(argument, QUrl::StrictMode);
        if (acceptable(url))
            urls.append(url);
    }
    return urls;
}

QByteArray SingleInstance::encode(const QList<QUrl>& urls)
{
    QJsonArray array;
    for (const QUrl& url : urls)
        array.append(url.toString(QUrl::FullyEncoded));
    return QJsonDocument(array).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QList<QUrl>> SingleInstance::decode(const QByteArray& message)
{
    if (message.size() > maxMessageBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = Json::parseDocument(message.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() > maxUrls)
        return std::nullopt;
    QList<QUrl> urls;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        // In its encoded form, as it would be sent on: a delimiter left bare inside a
        // part ("#" in a fragment) reads the same once sent again.
        const QUrl given(value.toString(), QUrl::StrictMode);
        const QUrl url(given.toString(QUrl::FullyEncoded), QUrl::StrictMode);
        if (!acceptable(given) || !acceptable(url))
            return std::nullopt;
        urls.append(url);
    }
    return urls;
}

bool SingleInstance::handOver(const QList<QUrl>& urls) const
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(kTimeoutMs))
        return false;
    socket.write(encode(urls));
    if (!socket.waitForBytesWritten(kTimeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kTimeoutMs);
    return true;
}

bool SingleInstance::start(const QList<QUrl>& urls)
{
    const QString folder = QFileInfo(m_path).absolutePath();
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    if (const QString why = unsafeFolder(folder); !why.isEmpty()) {
        // Neither hand over nor listen: this start runs on its own.
        qCWarning(lcSingleInstance).noquote() << "Not using the socket folder" << folder << "for later starts:" << why;
        return true;
    }
    if (handOver(urls))
        return false;
    // Nobody answers: a socket left by a crashed run is removed.
    QLocalServer::removeServer(m_path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        qCWarning(lcSingleInstance) << "Cannot listen for later starts:" << m_server->errorString();
        return true;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        auto finish = [this, socket, buffer] {
            if (socket->property("velbinDone").toBool())
                return;
            socket->setProperty("velbinDone", true);
            if (const auto urls = decode(*buffer))
                emit activated(*urls);
            else
                qCWarning(lcSingleInstance) << "Refused a message of" << buffer->size() << "bytes from a later start";
            socket->deleteLater();
        };
        connect(socket, &QLocalSocket::readyRead, this, [socket, buffer, finish] {
            buffer->append(socket->readAll());
            if (buffer->size() > maxMessageBytes || buffer->endsWith('\n'))
                finish();
        });
        connect(socket, &QLocalSocket::disconnected, this, [socket, buffer, finish] {
            buffer->append(socket->readAll());
            finish();
        });
        // A client that says nothing is dropped.
        QTimer::singleShot(kTimeoutMs, socket, [socket] { socket->abort(); });
    }
}
