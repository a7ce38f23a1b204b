#pragma once

#include <QColor>
#include <QString>

namespace ColorHelpers {

// "#RRGGBB" (upper case, components truncated, alpha ignored), or
// "Invalid color" for an invalid colour. Grey and other colour models are
// converted to sRGB first, so a grey reads as its grey value.
QString hexString(const QColor& color);

} // namespace ColorHelpers
