// Colour texts ("#FF8800", "80FF0000", whatever a record holds) and colour
// components of any value: the hex written is always six upper-case digits
// and reads back as itself. The first byte picks text or components.

#include "FuzzSupport.h"

#include "VelCore/DesignSystem/Color.h"

#include <cstring>

namespace {

bool isSixHexDigits(const QString& hex)
{
    if (hex.size() != 6)
        return false;
    for (QChar c : hex)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

void checkHex(const Color& color)
{
    const QString hex = color.toHexString();
    Fuzz::check(isSixHexDigits(hex), "not six upper-case hex digits", hex);
    Fuzz::check(Color::fromHex(hex).toHexString() == hex, "hex does not read back", hex);
    (void)Color::toHexString(color.toQColor());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] % 2 == 0) {
        checkHex(Color::fromHex(QString::fromUtf8(Fuzz::bytes(data + 1, size - 1))));
        return 0;
    }
    // Components as a decoder may deliver them: any double, NaN and infinities too.
    double parts[4] = {0, 0, 0, 1};
    std::memcpy(parts, data + 1, std::min(size - 1, sizeof(parts)));
    checkHex(Color{parts[0], parts[1], parts[2], parts[3]});
    return 0;
}
