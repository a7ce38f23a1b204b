#pragma once

#include <QUrl>

class VelbinApp;

// Opens a task link (TaskLink): the Today page with the task selected, which
// opens its editor, in the raised main window. False for any other URL.
bool openTaskLink(VelbinApp& app, const QUrl& url);
