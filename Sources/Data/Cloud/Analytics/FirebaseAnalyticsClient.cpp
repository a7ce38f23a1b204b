#include "Data/Cloud/Analytics/FirebaseAnalyticsClient.h"

void FirebaseAnalyticsClient::logEvent(const QString&, const QVariantMap&) const
{
    // Nowhere to send it: dropped.
}
