#pragma once

#include "Models/LocalizedText.h"
#include "Models/Warning.h"

// The app-wide error banner for a cloud failure, cleared after three seconds
// unless another warning replaced it. Callable from the GUI thread.
void showCloudWarning(const LocalizedText& title);
void showCloudWarning(const LocalizedText& title, const LocalizedText& description);
// Of the given kind, with no description.
void showCloudWarning(const LocalizedText& title, WarningType type);

// The lasting warning (shown while no timed one is) until clearLastingWarning
// is called with the same warning.
void showLastingWarning(const Warning& warning);
void clearLastingWarning(const Warning& warning);
// What the window says while the cloud keeps refusing or not answering writes.
Warning cloudFailingWarning();
