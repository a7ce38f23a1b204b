#pragma once

#include <QList>
#include <QString>

#include <optional>

// A meeting service whose links the event editor recognises, offering its
// icon and a "Join" button.
struct VideoPlatform {
    QString name;
    QString iconName;
    // The meeting-link host (its subdomains match too), for some platforms
    // followed by the path under which their meeting links live.
    QString urlIdentifier;

    bool operator==(const VideoPlatform&) const = default;

    static const QList<VideoPlatform>& all();
    // Whether `link` is a meeting link of this platform: an https URL without
    // user info whose host is the platform's host or one of its subdomains and
    // whose path lies under the platform's path.
    bool matches(const QString& link) const;
};

// The icon of the first platform, in table order, whose meeting link `link` is.
std::optional<QString> videoPlatformIcon(const QString& link);
