#pragma once

#include "Arch/BuiltinDependencies.h"
#include "VelCore/Date.h"

#include <QDateTime>
#include <QTimeZone>
#include <QWidget>

namespace PickerTest {

// Tests run in America/New_York (a zone with clock changes).
inline const QTimeZone& zone()
{
    static const QTimeZone newYork("America/New_York");
    return newYork;
}

inline Date at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute), zone()));
}

inline QDateTime local(Date date)
{
    return date.toQDateTime(zone());
}

inline QString hm(Date date)
{
    return local(date).toString(QStringLiteral("HH:mm"));
}

// The widgets Tab stops at, in order, starting inside `root`.
inline QList<QWidget*> tabChain(QWidget* root)
{
    QList<QWidget*> chain;
    QWidget* w = root->nextInFocusChain();
    while (w && w != root) {
        if (root->isAncestorOf(w) && w->isVisibleTo(root) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            chain << w;
        w = w->nextInFocusChain();
    }
    return chain;
}

} // namespace PickerTest
