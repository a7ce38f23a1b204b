#pragma once

#include "Data/Cloud/Analytics/FirebaseAnalyticsClient.h"

#include <QString>
#include <QVariantMap>

#include <memory>

// Tracks which screens and features are used; synchronous, stateless, safe
// from any thread.
struct ViewTracker {
    // The screen names the tracker knows (any other is accepted too).
    struct ViewName {
        static inline const QString today = QStringLiteral("Today");
        static inline const QString projects = QStringLiteral("Projects");
        static inline const QString tasks = QStringLiteral("Tasks");
        static inline const QString settings = QStringLiteral("Settings");
        static inline const QString onboarding = QStringLiteral("Onboarding");
        static inline const QString pets = QStringLiteral("Pets");
        static inline const QString planner = QStringLiteral("Planner");
        static inline const QString allProjects = QStringLiteral("AllProjects");
        static inline const QString taskEditor = QStringLiteral("TaskEditor");
        static inline const QString projectEditor = QStringLiteral("ProjectEditor");
    };

    // The `firebaseAnalyticsClient` dependency, read when asked.
    std::shared_ptr<FirebaseAnalyticsClient> analyticsClient() const;

    // The parameters an event carries; formed, then dropped by the client.
    static QVariantMap screenParameters(const QString& screenName);
    static QVariantMap featureParameters(const QString& featureName, const QString& screenName);

    void trackScreen(const QString& screenName) const;
    void trackFeature(const QString& featureName, const QString& screenName) const;
};

// `viewTracker`. Live: one tracker for the process; test and preview: a new one each time.
struct ViewTrackerProvider {
    using Value = std::shared_ptr<ViewTracker>;
    static Value liveValue() { return std::make_shared<ViewTracker>(); }
    static Value testValue() { return std::make_shared<ViewTracker>(); }
    static Value previewValue() { return std::make_shared<ViewTracker>(); }
};
