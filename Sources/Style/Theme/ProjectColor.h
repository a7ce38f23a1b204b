#pragma once

#include <QColor>

struct Project;

namespace Theme {

// The colour a project is drawn in: a built-in list's follows the light or
// dark scheme (its stored hex is the scheme's at the time it was made); a
// project's own is the colour it stores.
QColor projectColor(const Project& project);

} // namespace Theme
