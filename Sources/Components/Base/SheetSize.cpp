/*
 * Caps the size to a visible owner's window first; the sheet's own minimum is applied last and
 * wins.
 */
#include "Components/Base/SheetSize.h"

#include <QWidget>

void resizeSheetWithin(QWidget* sheet, QSize wanted)
{
    const QWidget* owner = sheet->parentWidget() ? sheet->parentWidget()->window() : nullptr;
    if (owner && owner->isVisible())
        wanted = wanted.boundedTo(owner->size());
    sheet->resize(wanted.expandedTo(sheet->minimumSize()));
}
