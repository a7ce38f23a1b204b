#pragma once

// Tells the user in the window that a task's title or notes reached the most
// that a task can hold and still be sent to the cloud.
void showTextLimitWarning();
