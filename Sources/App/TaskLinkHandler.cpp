#include "App/TaskLinkHandler.h"

#include "App/VelbinApp.h"
#include "Models/SharedKeys.h"
#include "Notifications/TaskLink.h"

namespace {
const char* const waitingName = "velbinTaskLinkWaiting";
}

bool openTaskLink(VelbinApp& app, const QUrl& url)
{
    const std::optional<QString> id = TaskLink::taskID(url);
    if (!id)
        return false;
    SharedKey::selectedPage().set(Panel::today());
    // A later link takes the place of one still waiting for its task.
    delete app.findChild<QObject*>(QLatin1String(waitingName), Qt::FindDirectChildrenOnly);
    auto select = [id = *id] { SharedKey::selectedTasks().set(QStringList{id}); };
    if (SharedKey::allTasks().value().byId(*id)) {
        select();
    } else {
        // Started by the link: the task is selected once the store's load brings it.
        auto* waiting = new QObject(&app);
        waiting->setObjectName(QLatin1String(waitingName));
        SharedKey::allTasks().observe(waiting, [waiting, id = *id, select](const arch::IdentifiedArray<TaskDo>& tasks) {
            if (!tasks.byId(id))
                return;
            select();
            waiting->deleteLater();
        });
    }
    const QList<AppWindow*> windows = app.mainWindows();
    if (!windows.isEmpty()) {
        windows.first()->raise();
        windows.first()->activateWindow();
    }
    return true;
}
