#pragma once

#include "Arch/Store.h"
#include "Projects/ProjectSection/ProjectSectionFeature.h"

#include <QString>

class QMimeData;

// Turns the drag events over one drop area of a section (its header, its
// task list, the strip below it) into actions of the section's store. A
// dragged task row or section header carries its record's id; the delegate
// reads it back, tells the store whether it names a task or a section, and
// on release starts the drop. Areas of one section send the same actions.
class SectionDropDelegate {
public:
    enum class Position { center, top, bottom, leading, trailing };

    // The drag data of a section header.
    static const QString& mimeType();
    static QMimeData* mimeData(const QString& sectionID);
    // The id a drag carries: a task's or a section's; empty for anything else.
    static QString draggedID(const QMimeData* data);

    SectionDropDelegate(Position position, arch::Store<ProjectSectionFeature> store)
        : m_position(position), m_store(std::move(store))
    {
    }

    Position position() const { return m_position; }
    // Task and section drags are taken; anything else is refused.
    bool canAccept(const QMimeData* data) const { return !draggedID(data).isEmpty(); }
    void dropEntered() const;
    // Marks the section as the destination when the id names a task or a
    // section (a task first); the proposal is always a move.
    Qt::DropAction dropUpdated(const QMimeData* data) const;
    // The pointer left: the section is no longer the destination.
    void dropExited() const;
    // Always accepted.
    bool performDrop() const;

private:
    Position m_position;
    arch::Store<ProjectSectionFeature> m_store;
};
