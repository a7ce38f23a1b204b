/*
 * Assembles the account service's configuration in layers. fromSettings() starts from the struct's
 * defaults, lets settings that are not empty replace the endpoints, and then lets the emulator
 * variable replace both. The order decides who wins: the emulator beats a URL from the settings,
 * but a project ID from the settings beats the one in the environment.
 */
#include "Platform/Auth/AuthConfiguration.h"

#include "Platform/Settings/TypedSettings.h"

namespace {

// A missing setting and a blank one both come back empty, which the callers take as not set.
QString setting(const char* key)
{
    const auto value = TypedSettings::instance().value(QString::fromLatin1(key));
    return value ? value->toString().trimmed() : QString();
}

QString withoutTrailingSlash(QString url)
{
    // Removes repeated slashes too, since request paths bring their own.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace

AuthConfiguration AuthConfiguration::emulator(const QString& hostAndPort, const QString& apiKey)
{
    AuthConfiguration configuration;
    // The service's host name becomes the first part of the path, below the emulator's host and
    // port.
    const QString base = QStringLiteral("http://") + hostAndPort;
    configuration.identityToolkitBaseURL = base + QStringLiteral("/identitytoolkit.googleapis.com/v1");
    configuration.secureTokenBaseURL = base + QStringLiteral("/securetoken.googleapis.com/v1");
    configuration.apiKey = apiKey;
    return configuration;
}

AuthConfiguration AuthConfiguration::fromSettings()
{
    AuthConfiguration configuration;
    if (const QString url = setting("authBaseURL"); !url.isEmpty())
        configuration.identityToolkitBaseURL = withoutTrailingSlash(url);
    if (const QString url = setting("secureTokenBaseURL"); !url.isEmpty())
        configuration.secureTokenBaseURL = withoutTrailingSlash(url);
    configuration.apiKey = setting("authApiKey");
    configuration.projectID = setting("cloudProjectID");
    if (const auto timeout = TypedSettings::instance().value(QStringLiteral("authRequestTimeoutSeconds"))) {
        // Zero, a negative number or text that is no number (toInt() gives 0) keeps the default of
        // 15000 ms; 20 becomes 20000.
        if (const int seconds = timeout->toInt(); seconds > 0)
            configuration.requestTimeoutMs = seconds * 1000;
    }

    const QString emulatorHost = qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST").trimmed();
    if (!emulatorHost.isEmpty()) {
        const AuthConfiguration emulated = emulator(emulatorHost, configuration.apiKey);
        configuration.identityToolkitBaseURL = emulated.identityToolkitBaseURL;
        configuration.secureTokenBaseURL = emulated.secureTokenBaseURL;
        // The emulator takes any key; the REST API wants one.
        if (configuration.apiKey.isEmpty())
            configuration.apiKey = emulated.apiKey;
    }
    if (configuration.projectID.isEmpty())
        configuration.projectID = qEnvironmentVariable("GCLOUD_PROJECT");
    return configuration;
}
