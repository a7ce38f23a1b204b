#pragma once

#include <QStringList>

// The symbols a user can pick as a project's or an area's icon, in order.
namespace IconManager {
const QStringList& icons();
}
