#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

// The usage-event sink. No analytics service is connected: an event is formed
// and dropped, never sent, logged or stored.
class FirebaseAnalyticsClient {
public:
    void logEvent(const QString& name, const QVariantMap& parameters) const;
};

// `firebaseAnalyticsClient`. Live: one instance for the process; test and
// preview: a new one at each read.
struct FirebaseAnalyticsClientProvider {
    using Value = std::shared_ptr<FirebaseAnalyticsClient>;
    static Value liveValue() { return std::make_shared<FirebaseAnalyticsClient>(); }
    static Value testValue() { return std::make_shared<FirebaseAnalyticsClient>(); }
    static Value previewValue() { return std::make_shared<FirebaseAnalyticsClient>(); }
};
