#include "App/TaskLinkHandler.h"

#include "App/VelbinApp.h"
#include "Models/SharedKeys.h"
#include "Notifications/TaskLink.h"

bool openTaskLink(VelbinApp& app, const QUrl& url)
{
    const std::optional<QString> id = TaskLink::taskID(url);
    if (!id)
        return false;
    SharedKey::selectedPage().set(Panel::today());
    SharedKey::selectedTasks().set(QStringList{*id});
    const QList<AppWindow*> windows = app.mainWindows();
    if (!windows.isEmpty()) {
        windows.first()->raise();
        windows.first()->activateWindow();
    }
    return true;
}
