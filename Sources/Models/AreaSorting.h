#pragma once

#include "VelCore/Models/Area.h"

#include <QList>

#include <algorithm>

// The one order of areas: ascending index, equal indexes keeping their order.
inline void sortAreasByIndex(QList<Area>& areas)
{
    std::stable_sort(areas.begin(), areas.end(), [](const Area& a, const Area& b) { return a.index < b.index; });
}
