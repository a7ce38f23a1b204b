#include "PeerRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>

namespace Peers {

namespace {

const QString sourceDir = QStringLiteral(VELBIN_PEERS_SOURCE);
const QString installDir = QStringLiteral(VELBIN_PEERS_DIR);

QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool installed()
{
    return fileText(installDir + QStringLiteral("/package.json")) == fileText(sourceDir + QStringLiteral("/package.json"))
           && QFile::exists(installDir + QStringLiteral("/node_modules/firebase/package.json"))
           && QFile::exists(installDir + QStringLiteral("/node_modules/@google-cloud/firestore/package.json"))
           && QFile::exists(installDir + QStringLiteral("/.installed"));
}

} // namespace

std::optional<QString> prepare()
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("node is not installed (scripts/install-deps installs it)");
    if (QStandardPaths::findExecutable(QStringLiteral("npm")).isEmpty())
        return QStringLiteral("npm is not installed (scripts/install-deps installs it)");
    QDir().mkpath(installDir);
    QLockFile lock(installDir + QStringLiteral("/.install-lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(300000))
        return QStringLiteral("another test holds the install lock of %1").arg(installDir);
    if (installed())
        return std::nullopt;
    QFile::remove(installDir + QStringLiteral("/.installed"));
    QFile::remove(installDir + QStringLiteral("/package.json"));
    if (!QFile::copy(sourceDir + QStringLiteral("/package.json"), installDir + QStringLiteral("/package.json")))
        return QStringLiteral("cannot copy package.json to %1").arg(installDir);
    QProcess npm;
    npm.setWorkingDirectory(installDir);
    npm.start(QStringLiteral("npm"), {QStringLiteral("install"), QStringLiteral("--no-audit"), QStringLiteral("--no-fund"),
                                     QStringLiteral("--loglevel=error")});
    if (!npm.waitForFinished(100000)) {
        npm.kill();
        npm.waitForFinished();
        return QStringLiteral("npm install did not finish in time (registry unreachable?)");
    }
    if (npm.exitStatus() != QProcess::NormalExit || npm.exitCode() != 0)
        return QStringLiteral("npm install failed (registry unavailable?): %1")
            .arg(QString::fromUtf8(npm.readAllStandardError()).trimmed().left(300));
    QFile marker(installDir + QStringLiteral("/.installed"));
    marker.open(QIODevice::WriteOnly);
    return std::nullopt;
}

QJsonObject Result::json() const
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    return QJsonDocument::fromJson(lines.isEmpty() ? QByteArray() : lines.last()).object();
}

Result run(const QString& script, const QStringList& arguments, const QProcessEnvironment& environment, int timeoutMs)
{
    QProcess node;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(environment);
    env.insert(QStringLiteral("NODE_PATH"), installDir + QStringLiteral("/node_modules"));
    node.setProcessEnvironment(env);
    node.setWorkingDirectory(installDir);
    // The script runs from the install folder, so its imports find node_modules there.
    const QString target
        = QStringLiteral("%1/.run-%2-%3").arg(installDir).arg(QCoreApplication::applicationPid()).arg(script);
    QFile::remove(target);
    QFile::copy(sourceDir + QStringLiteral("/checks/") + script, target);
    node.start(QStringLiteral("node"), QStringList{target} + arguments);
    Result result;
    if (!node.waitForFinished(timeoutMs)) {
        node.kill();
        node.waitForFinished();
    }
    result.exitCode = node.exitStatus() == QProcess::NormalExit ? node.exitCode() : -1;
    result.output = node.readAllStandardOutput();
    result.errors = node.readAllStandardError();
    QFile::remove(target);
    return result;
}

} // namespace Peers
