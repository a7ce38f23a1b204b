#pragma once

#include "Data/LocalStore/Stores/DataManager.h"

#include <qcoro/qcorotask.h>

#include <QString>

// What a drop on a section of a project page does, from the drag keys read
// when it arrived. A dragged task goes to the top of the section that took
// the drop; otherwise a dragged section lands right after the section it was
// last hovered over (first in its project after the tasks in no section).
// Each move is one placement of the store: every list it touches comes out
// numbered 0, 1, 2, ... in one transaction. Lookups that find nothing write
// nothing; a failed write is printed. Nothing is thrown.
namespace SectionDrop {

struct Request {
    QString sectionID;            // the section that took the drop
    QString draggedTaskID;        // empty when no task is dragged
    QString destinationSectionID; // the section a dragged section was last over
    QString draggedSectionID;     // empty when no section is dragged
};

QCoro::Task<> perform(DataManager data, Request request);

} // namespace SectionDrop
