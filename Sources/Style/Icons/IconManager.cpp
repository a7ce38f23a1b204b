/*
 * Keeps one fixed, ordered list of symbol names for the whole process and hands it out by
 * reference.
 */
#include "Style/Icons/IconManager.h"

namespace IconManager {

// The list is a function-local static, built on the first call and kept until the program ends, so
// the returned reference stays valid and repeated calls cost nothing. It is const: a caller that
// wants to filter or sort it has to take a copy.
const QStringList& icons()
{
    // The position in this list is the order callers see. The names are plain text and are not
    // checked here against the glyph table of SymbolIcons; a name which that table lacks still
    // draws there, as its fallback glyph.
    static const QStringList list = {
        QStringLiteral("heart.fill"), QStringLiteral("star.fill"), QStringLiteral("bolt.fill"),
        QStringLiteral("flame.fill"), QStringLiteral("moon.fill"), QStringLiteral("sun.max.fill"),
        QStringLiteral("beach.umbrella.fill"), QStringLiteral("basketball.fill"), QStringLiteral("dumbbell.fill"),
        QStringLiteral("figure.run"), QStringLiteral("folder.fill"), QStringLiteral("graduationcap.fill"),
        QStringLiteral("sparkle"), QStringLiteral("shield.righthalf.filled"), QStringLiteral("tray.fill"),
        QStringLiteral("book.closed.fill"), QStringLiteral("apple.terminal.fill"), QStringLiteral("lanyardcard.fill"),
        QStringLiteral("flag.pattern.checkered"), QStringLiteral("puzzlepiece.fill"), QStringLiteral("house.fill"),
        QStringLiteral("party.popper.fill"), QStringLiteral("tent.fill"), QStringLiteral("figure.surfing"),
        QStringLiteral("map.fill"), QStringLiteral("airplane"), QStringLiteral("pills.fill"),
        QStringLiteral("pawprint.fill"), QStringLiteral("cube.fill"), QStringLiteral("gamecontroller.fill"),
        QStringLiteral("globe"), QStringLiteral("globe.desk.fill"), QStringLiteral("staroflife.fill"),
        QStringLiteral("backpack.fill"), QStringLiteral("atom"), QStringLiteral("tag.fill"),
        QStringLiteral("medal.star.fill"), QStringLiteral("camera.fill"), QStringLiteral("gift.fill"),
        QStringLiteral("cart.fill"), QStringLiteral("paintbrush.fill"), QStringLiteral("balloon.2.fill"),
        QStringLiteral("chair.lounge.fill"), QStringLiteral("mountain.2.fill"), QStringLiteral("popcorn.fill"),
        QStringLiteral("headphones"), QStringLiteral("car.fill"), QStringLiteral("batteryblock.fill"),
        QStringLiteral("ladybug.fill"), QStringLiteral("music.note"), QStringLiteral("sailboat.fill"),
        QStringLiteral("movieclapper.fill"), QStringLiteral("carrot.fill"), QStringLiteral("banknote.fill"),
        QStringLiteral("screwdriver.fill"), QStringLiteral("tv"),
    };
    return list;
}

} // namespace IconManager
