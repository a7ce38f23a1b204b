/*
 * Describes one change to an event as a kind plus its value, built through one static maker per
 * kind so that the kind and the filled member agree.
 */
#pragma once

#include "Models/ResponseStatus.h"
#include "VelCore/Date.h"

#include <QString>

// One change to a Google event.
struct GoogleCalendarEventField {
    // Decides which member counts: date for startDate and endDate, response for
    // attendeeResponseStatus, and text for the rest.
    enum class Kind { summary, description, location, status, startDate, endDate, attendeeResponseStatus };
    Kind kind = Kind::summary;
    QString text;
    Date date;
    ResponseStatus response = ResponseStatus::none;

    static GoogleCalendarEventField summary(QString t) { return {Kind::summary, std::move(t), {}, {}}; }
    static GoogleCalendarEventField description(QString t) { return {Kind::description, std::move(t), {}, {}}; }
    static GoogleCalendarEventField location(QString t) { return {Kind::location, std::move(t), {}, {}}; }
    static GoogleCalendarEventField status(QString t) { return {Kind::status, std::move(t), {}, {}}; }
    static GoogleCalendarEventField startDate(Date d) { return {Kind::startDate, {}, d, {}}; }
    static GoogleCalendarEventField endDate(Date d) { return {Kind::endDate, {}, d, {}}; }
    static GoogleCalendarEventField attendeeResponseStatus(ResponseStatus s) { return {Kind::attendeeResponseStatus, {}, {}, s}; }

    // Compares all members, the unused ones too; the makers leave those empty, so equal changes
    // compare equal.
    bool operator==(const GoogleCalendarEventField&) const = default;
};

enum class GoogleCalendarResponseStatus { accepted, declined, tentative, needsAction };
enum class GoogleCalendarEventStatus { confirmed, tentative, cancelled };
