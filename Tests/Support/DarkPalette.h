#pragma once

#include <QPalette>

namespace TestSupport {

// The application palette of the dark scheme, as the app sets it once the appearance is dark.
QPalette darkPalette();

} // namespace TestSupport
