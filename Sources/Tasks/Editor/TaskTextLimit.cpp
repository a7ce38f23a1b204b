/*
 * Shows one fixed, localized warning through showWarning; it neither measures nor cuts the title
 * or notes itself.
 */
#include "Tasks/Editor/TaskTextLimit.h"

#include "Components/Warning/WarningHelper.h"

void showTextLimitWarning()
{
    showWarning(LocalizedText("This task can't hold more text"),
                LocalizedText("A task keeps up to 10 KB of title and 700 KB of notes, so that it can be synced. "
                              "What went past that was left out."),
                WarningType::warning);
}
