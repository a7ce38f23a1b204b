/*
 * Registers the style resources on the first call; later calls do nothing.
 */
#include "Style/StyleResources.h"

#include <QtGlobal>

static void registerStyleQrc()
{
    Q_INIT_RESOURCE(style);
}

void initStyleResources()
{
    static const bool done = (registerStyleQrc(), true);
    (void)done;
}
