#pragma once

#include <QList>
#include <QString>

// Read-only views of the system calendar store (a vdir folder of iCalendar
// files), filled by the store and read by the app's conversions.

// A colour as the store gives it: its components in sRGB, red, green, blue
// and optionally opacity, each 0...1. Fewer than three components means the
// colour could not be read.
struct SystemColor {
    QList<double> components;

    static SystemColor rgb(double red, double green, double blue, double alpha = 1.0)
    {
        return SystemColor{{red, green, blue, alpha}};
    }

    bool operator==(const SystemColor&) const = default;
};

// Where the store's calendar comes from.
enum class SystemCalendarSourceKind { local, calDAV, subscribed, birthdays, other };

struct SystemCalendar {
    QString calendarIdentifier;
    QString title;
    SystemColor color;
    bool allowsContentModifications = true;
    SystemCalendarSourceKind sourceKind = SystemCalendarSourceKind::local;

    bool operator==(const SystemCalendar&) const = default;
};
