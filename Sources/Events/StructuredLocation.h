#pragma once

#include "Arch/Describe.h"

#include <QString>

#include <optional>

// A point on the map, in degrees.
struct GeoCoordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const GeoCoordinate&) const = default;
    VEL_FIELDS(latitude, longitude)
};

// A place found by the location search.
struct MapItem {
    QString name;
    GeoCoordinate coordinate;
    bool operator==(const MapItem&) const = default;
    VEL_FIELDS(name, coordinate)
};

// The location an event is given: a title, and for a found place its
// coordinate. The system store keeps the title.
struct StructuredLocation {
    std::optional<QString> title;
    std::optional<GeoCoordinate> coordinate;

    static StructuredLocation withTitle(const QString& title) { return {title, std::nullopt}; }
    static StructuredLocation withMapItem(const MapItem& item) { return {item.name, item.coordinate}; }

    bool operator==(const StructuredLocation&) const = default;
    VEL_FIELDS(title, coordinate)
};
