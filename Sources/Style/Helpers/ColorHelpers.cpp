/*
 * Formats a colour as upper-case hex text, cutting channels down to whole bytes: 0.5 × 255 = 127.5
 * becomes 127, printed as 7F.
 */
#include "Style/Helpers/ColorHelpers.h"

#include <cmath>

namespace ColorHelpers {

QString hexString(const QColor& color)
{
    if (!color.isValid())
        return QStringLiteral("Invalid color");
    const QColor rgb = color.toRgb();
    auto part = [](float f) { return int(std::trunc(double(f) * 255.0)); };
    return QString::asprintf("#%02X%02X%02X", part(rgb.redF()), part(rgb.greenF()), part(rgb.blueF()));
}

} // namespace ColorHelpers
