/*
 * Runs a JavaScript check under node and hands its exit code and output back to a test. A test
 * asks prepare() first, which only looks whether the packages are there and gives the reason if
 * not. run() then copies the script into the install folder, waits for node and removes the copy,
 * and Result::json() picks the answer out of the output.
 */
#include "PeerRunner.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace Peers {

namespace {

const QString sourceDir = QStringLiteral(VELBIN_PEERS_SOURCE);
const QString installDir = QStringLiteral(VELBIN_PEERS_DIR);

// A file that cannot be opened reads as empty text, the same as an empty file.
QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool installed()
{
    // Comparing the whole text makes an install stale as soon as the source package.json is
    // edited.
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
    if (installed())
        return std::nullopt;
    // The set-up test peers_install_clients downloads them in a time of its own.
    const QByteArray failed = fileText(installDir + QStringLiteral("/.install-failed")).trimmed();
    return QStringLiteral("the JavaScript clients are not installed in %1 (%2)")
        .arg(installDir,
             failed.isEmpty() ? QStringLiteral("run the peers_install_clients test first") : QString::fromUtf8(failed));
}

QJsonObject Result::json() const
{
    // Trimming drops the final newline, which would otherwise make the last line empty. Of
    // "note\n{"ok":true}\n" the second line is parsed; text that is not a JSON object gives an
    // empty object.
    const QList<QByteArray> lines = output.trimmed().split('\n');
    return QJsonDocument::fromJson(lines.isEmpty() ? QByteArray() : lines.last()).object();
}

Result run(const QString& script, const QStringList& arguments, const QProcessEnvironment& environment, int timeoutMs)
{
    QProcess node;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(environment);
    // Set last, so it wins over a NODE_PATH from the system or the caller.
    env.insert(QStringLiteral("NODE_PATH"), installDir + QStringLiteral("/node_modules"));
    node.setProcessEnvironment(env);
    node.setWorkingDirectory(installDir);
    // The script runs from the install folder, so its imports find node_modules there.
    const QString target
        = QStringLiteral("%1/.run-%2-%3").arg(installDir).arg(QCoreApplication::applicationPid()).arg(script);
    // QFile::copy does not overwrite, so a leftover copy must go first. The process id in the name
    // keeps parallel test processes apart.
    QFile::remove(target);
    QFile::copy(sourceDir + QStringLiteral("/checks/") + script, target);
    node.start(QStringLiteral("node"), QStringList{target} + arguments);
    Result result;
    if (!node.waitForFinished(timeoutMs)) {
        node.kill();
        // Waits for the killed process to end, so its exit status and output can be read.
        node.waitForFinished();
    }
    // A node that crashed or was killed after the timeout counts as -1, never as its raw exit
    // code.
    result.exitCode = node.exitStatus() == QProcess::NormalExit ? node.exitCode() : -1;
    result.output = node.readAllStandardOutput();
    result.errors = node.readAllStandardError();
    QFile::remove(target);
    return result;
}

} // namespace Peers
