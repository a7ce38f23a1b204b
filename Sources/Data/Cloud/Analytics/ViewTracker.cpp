/*
 * Turns a screen visit or a feature use into a named event with a parameter map and hands it to
 * the analytics client. Each track call looks the client up anew and stamps the event with the
 * current time.
 */
#include "Data/Cloud/Analytics/ViewTracker.h"

#include "Arch/Dependencies.h"

#include <QDateTime>

namespace {

double secondsSince1970()
{
    // Dividing by 1000.0 keeps the milliseconds: 1500 ms gives 1.5, where an integer division
    // would give 1.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

std::shared_ptr<FirebaseAnalyticsClient> ViewTracker::analyticsClient() const
{
    return arch::dependency<FirebaseAnalyticsClientProvider>();
}

QVariantMap ViewTracker::screenParameters(const QString& screenName)
{
    return QVariantMap{{QStringLiteral("screen_name"), screenName}, {QStringLiteral("timestamp"), secondsSince1970()}};
}

QVariantMap ViewTracker::featureParameters(const QString& featureName, const QString& screenName)
{
    return QVariantMap{{QStringLiteral("feature_name"), featureName},
                       {QStringLiteral("screen_name"), screenName},
                       {QStringLiteral("timestamp"), secondsSince1970()}};
}

void ViewTracker::trackScreen(const QString& screenName) const
{
    const auto client = analyticsClient();
    client->logEvent(QStringLiteral("screen_view"), screenParameters(screenName));
}

void ViewTracker::trackFeature(const QString& featureName, const QString& screenName) const
{
    const auto client = analyticsClient();
    client->logEvent(QStringLiteral("feature_used"), featureParameters(featureName, screenName));
}
