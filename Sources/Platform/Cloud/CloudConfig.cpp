/*
 * Builds the client's configuration from the settings and the environment. fromSettings() starts
 * from the struct's defaults and replaces just what is given and usable, while configuredProject()
 * is the one place that decides the project, so isConfigured() and fromSettings() agree. The
 * emulator is read last.
 */
#include "Platform/Cloud/CloudConfig.h"

#include "Platform/Settings/TypedSettings.h"

#include <QUrl>

namespace cloud {

QString CloudConfig::documentsRoot() const
{
    return QStringLiteral("projects/%1/databases/(default)/documents").arg(projectID);
}

namespace {

// One project for the account service and the documents: its setting, then the older
// document-only one, then the project the emulator and the tools were started with.
QString configuredProject()
{
    TypedSettings& settings = TypedSettings::instance();
    QString project;
    // A value that is blank after trimming counts as not given, so a cloudProjectID of spaces
    // still lets firebaseProjectID be asked.
    for (const char* key : {"cloudProjectID", "firebaseProjectID"})
        if (project.isEmpty())
            if (const auto value = settings.value(QString::fromLatin1(key)))
                project = value->toString().trimmed();
    if (project.isEmpty())
        project = qEnvironmentVariable("GCLOUD_PROJECT").trimmed();
    return project;
}

} // namespace

bool CloudConfig::isConfigured()
{
    return !configuredProject().isEmpty();
}

CloudConfig CloudConfig::fromSettings()
{
    CloudConfig config;
    TypedSettings& settings = TypedSettings::instance();
    if (const auto url = settings.value(QStringLiteral("firestoreBaseURL")); url && !url->toString().isEmpty()) {
        QString text = url->toString();
        while (text.endsWith(u'/'))
            text.chop(1);
        config.baseUrl = text;
    }
    const QString project = configuredProject();
    config.configured = !project.isEmpty();
    // Without a project, projectID keeps its default, so test `configured` and not the text.
    if (config.configured)
        config.projectID = project;
    if (const auto interval = settings.value(QStringLiteral("firestorePollInterval"))) {
        bool ok = false;
        const double seconds = interval->toDouble(&ok);
        // Text, NaN and values below 0.1 keep the default; 2.5 gives 2500 ms.
        if (ok && seconds >= 0.1)
            config.pollInterval = std::chrono::milliseconds(static_cast<qint64>(seconds * 1000));
    }
    const QString emulator = qEnvironmentVariable("FIRESTORE_EMULATOR_HOST").trimmed();
    if (!emulator.isEmpty()) {
        const QUrl url(QStringLiteral("http://") + emulator);
        // Replaces the firestoreBaseURL setting; a host without a port gets 8080.
        if (url.isValid() && !url.host().isEmpty())
            config.baseUrl = QStringLiteral("http://%1:%2").arg(url.host()).arg(url.port(8080));
    }
    return config;
}

} // namespace cloud
