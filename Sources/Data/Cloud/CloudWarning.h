#pragma once

#include "Models/LocalizedText.h"

// The app-wide error banner for a cloud failure, cleared after three seconds
// unless another warning replaced it. Callable from the GUI thread.
void showCloudWarning(const LocalizedText& title);
void showCloudWarning(const LocalizedText& title, const LocalizedText& description);
