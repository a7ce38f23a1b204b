/*
 * Builds small events, tasks and calendars for block tests and measures how well painted text can
 * be read. The builders fill the fields that place a block on the grid, and withNewYork supplies a
 * calendar to code that asks for one while its body runs. For a painted check, inEachScheme
 * switches the application's colours, its body draws a picture, and contrastIn reduces a region of
 * that picture to one number through contrastRatio. Appearance and palette are process-wide, so
 * the dark run must be undone before another test starts.
 */
#pragma once

#include "PlannerTestSupport.h"

#include "Planner/Event/EventFeature.h"
#include "Planner/PlannerTask/PlannerTaskFeature.h"
#include "Style/Theme/Theme.h"

#include <VelCore/DesignSystem/VelCoreAssets.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <functional>

namespace BlockTest {

using PlannerTest::at;

inline Event event(const QString& id, Date start, Date end, const QString& calendar = QStringLiteral("home"),
                   const QString& title = QString())
{
    Event e;
    e.id = id;
    // Key and identifier are equal here; a test about a repeating event sets eventID apart
    // afterwards.
    e.eventID = id;
    e.title = title.isEmpty() ? id : title;
    e.startDate = start;
    e.endDate = end;
    e.color = QStringLiteral("#3E95FF");
    e.calendarID = calendar;
    e.source = CalendarSource::appleCalendar();
    return e;
}

inline TaskDo task(const QString& id, Date start, Date end, const QString& project = QStringLiteral("inbox"))
{
    TaskDo t = Build::task(id, project);
    t.title = id;
    t.startDate = start;
    t.endDate = end;
    t.startDateIncludesTime = true;
    t.endDateIncludesTime = true;
    return t;
}

inline arch::IdentifiedArray<UserCalendar> calendars()
{
    arch::IdentifiedArray<UserCalendar> out(
        {UserCalendar(AccessRole::owner, "3E95FF", "home", "Home", CalendarSource::appleCalendar()),
         UserCalendar(AccessRole::owner, "888888", "hidden", "Hidden", CalendarSource::appleCalendar())});
    // The calendar stays in the list and is merely switched off, so a lookup by its id still
    // succeeds.
    out.update("hidden", [](UserCalendar& c) { c.isVisible = false; });
    return out;
}

inline void withNewYork(const std::function<void()>& body)
{
    arch::withDependencies([](arch::DependencyValues& d) { d.set<arch::CalendarProvider>(PlannerTest::calendar()); },
                           body);
}

// The WCAG contrast ratio of two opaque colours.
inline double contrastRatio(const QColor& a, const QColor& b)
{
    const auto lum = [](const QColor& c) {
        const auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double la = lum(a), lb = lum(b);
    // Taking the larger luminance as numerator makes the argument order irrelevant. Equal colours
    // give 1, and white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `body` in the light scheme, then in the dark one (the appearance and the
// window colour the grid paints on), the light one put back after.
inline void inEachScheme(const std::function<void(bool dark)>& body)
{
    for (const bool dark : {false, true}) {
        const QPalette light = QApplication::palette();
        if (dark) {
            // The appearance changes first, so that the theme background read below is the dark
            // one.
            VelCoreResources::setAppearance(Appearance::dark);
            QPalette palette = QApplication::style()->standardPalette();
            palette.setColor(QPalette::Window, Theme::customBackground());
            QApplication::setPalette(palette);
        }
        body(dark);
        if (dark) {
            VelCoreResources::setAppearance(std::nullopt);
            QApplication::setPalette(light);
        }
    }
}

// The most distinct pixel of `area` (the text's own colour) against the pixel
// at `ground`, in a picture drawn at `ratio` device pixels a point.
inline double contrastIn(const QImage& image, const QRectF& area, QPointF ground, qreal ratio)
{
    const QColor fill = image.pixelColor((ground * ratio).toPoint());
    // An empty area leaves 0, below the smallest real ratio of 1, so a check for a minimum fails
    // instead of passing unnoticed.
    double best = 0;
    for (int y = int(area.top() * ratio); y < int(area.bottom() * ratio); ++y)
        for (int x = int(area.left() * ratio); x < int(area.right() * ratio); ++x)
            best = std::max(best, contrastRatio(image.pixelColor(x, y), fill));
    return best;
}

} // namespace BlockTest
