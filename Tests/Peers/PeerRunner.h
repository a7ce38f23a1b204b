#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace Peers {

// Installs the packages of package.json into the build folder once (guarded
// against parallel tests). nullopt when they are ready; otherwise why not.
std::optional<QString> prepare();

struct Result {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
    // The last line of the output as JSON.
    QJsonObject json() const;
};

// Runs checks/<script> with node, with `environment` added to the process's.
Result run(const QString& script, const QStringList& arguments, const QProcessEnvironment& environment,
           int timeoutMs = 60000);

} // namespace Peers
