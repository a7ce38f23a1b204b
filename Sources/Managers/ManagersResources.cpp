/*
 * Registers the managers Qt resources once, however often initManagersResources is called.
 */
#include "Managers/ManagersResources.h"

#include <QtGlobal>

static void registerManagersQrc()
{
    Q_INIT_RESOURCE(managers);
}

void initManagersResources()
{
    static const bool done = (registerManagersQrc(), true);
    (void)done;
}
