/*
 * Builds a GoogleConfiguration from TypedSettings, passing each key through text(); a later change
 * of the settings shows only in a new fromSettings() result.
 */
#include "Data/Calendar/Google/GoogleConfiguration.h"

#include "Platform/Settings/TypedSettings.h"

namespace {

QString text(const QString& key, const QString& fallback = QString())
{
    const auto value = TypedSettings::instance().value(key);
    // Trimmed before the emptiness test, so a value of blanks counts as unset: "  " under
    // clientIDKey leaves clientID empty and isConfigured() false.
    const QString stored = value ? value->toString().trimmed() : QString();
    return stored.isEmpty() ? fallback : stored;
}

} // namespace

GoogleConfiguration GoogleConfiguration::fromSettings()
{
    GoogleConfiguration configuration;
    configuration.clientID = text(clientIDKey);
    configuration.clientSecret = text(clientSecretKey);
    configuration.calendarAPI = QUrl(text(calendarAPIKey, QStringLiteral("https://www.googleapis.com/calendar/v3")));
    configuration.tokenEndpoint = QUrl(text(tokenEndpointKey, QStringLiteral("https://oauth2.googleapis.com/token")));
    configuration.authorizationEndpoint
        = QUrl(text(authorizationEndpointKey, QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")));
    return configuration;
}
