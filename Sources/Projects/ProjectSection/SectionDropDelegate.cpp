/*
 * Translates drag events into actions of the section's store, and reads the dragged id through
 * draggedID, so accepting a drag and updating it judge the same data alike. Entering, updating and
 * releasing send actions with a spring animation, while leaving edits the shared destination keys
 * directly.
 */
#include "Projects/ProjectSection/SectionDropDelegate.h"

#include "Tasks/TaskDropDelegate.h"

#include <QMimeData>

using F = ProjectSectionFeature;

namespace {
const arch::Animation kQuickSpring = arch::Animation::spring(150);
const arch::Animation kSettleSpring = arch::Animation::spring(500);
} // namespace

const QString& SectionDropDelegate::mimeType()
{
    static const QString type = QStringLiteral("application/x-velbin-section-id");
    return type;
}

QMimeData* SectionDropDelegate::mimeData(const QString& sectionID)
{
    auto* data = new QMimeData;
    data->setData(mimeType(), sectionID.toUtf8());
    return data;
}

QString SectionDropDelegate::draggedID(const QMimeData* data)
{
    if (!data)
        return {};
    const QStringList tasks = TaskDropDelegate::taskIDs(data);
    // Only the first id counts when a drag carries several tasks, and a task id wins over a
    // section id in the same data.
    if (!tasks.isEmpty())
        return tasks.first();
    if (data->hasFormat(mimeType()))
        return QString::fromUtf8(data->data(mimeType())).trimmed();
    return {};
}

void SectionDropDelegate::dropEntered() const
{
    m_store.send(F::DropEntered{}, kQuickSpring);
}

Qt::DropAction SectionDropDelegate::dropUpdated(const QMimeData* data) const
{
    const QString id = draggedID(data);
    if (SharedKey::allTasks()->contains(id))
        m_store.send(F::TaskDropEntered{}, kQuickSpring);
    else if (SharedKey::allSections()->contains(id))
        m_store.send(F::SectionDropEntered{}, kQuickSpring);
    return Qt::MoveAction;
}

void SectionDropDelegate::dropExited() const
{
    const QString id = m_store->id;
    for (auto key : {SharedKey::taskDropDestination(), SharedKey::sectionDropDestination()})
        key.withLock([&id](QString& destination) {
            // Another section may have become the destination already. If B has taken the key by
            // the time A is left, A finds B's id there and leaves it alone.
            if (destination == id)
                destination.clear();
        });
}

bool SectionDropDelegate::performDrop() const
{
    m_store.send(F::PerformDrop{}, kSettleSpring);
    return true;
}
