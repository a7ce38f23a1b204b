#pragma once

#include <QString>

#include <functional>

// The palette: every colour of the system as six hex digits RRGGBB.
struct ColorManager {
    QString customAccent = QStringLiteral("3E95FF");
    QString overlayBackground = QStringLiteral("161618");
    QString darkGray = QStringLiteral("21272D");
    QString gray = QStringLiteral("929597");
    QString green = QStringLiteral("54CE44");
    QString lightBlue = QStringLiteral("A4D2FD");
    QString lightGray = QStringLiteral("BCBCBC");
    QString orange = QStringLiteral("FE7100");
    QString pink = QStringLiteral("E80FC0");
    QString purple = QStringLiteral("8740F8");
    QString red = QStringLiteral("FE3131");
    QString yellow = QStringLiteral("FF9D10");
    QString skyBlue = QStringLiteral("4FC7FF");
    QString classicBlue = QStringLiteral("3E95FF");
    QString royalBlue = QStringLiteral("0049C6");
    QString navyBlue = QStringLiteral("003698");
    QString grassGreen = QStringLiteral("7CE44F");
    QString appleGreen = QStringLiteral("54CE44");
    QString leafGreen = QStringLiteral("32B835");
    QString softYellow = QStringLiteral("FFC844");
    QString sunnyOrange = QStringLiteral("FF9D10");
    QString carrotOrange = QStringLiteral("F98200");
    QString vibrantOrange = QStringLiteral("FE7100");
    QString coral = QStringLiteral("FE3131");
    QString strongRed = QStringLiteral("EC0B0B");
    QString watermelonPink = QStringLiteral("F84589");
    QString magentaPink = QStringLiteral("E80FC0");
    QString violet = QStringLiteral("A640F8");
    QString classicPurple = QStringLiteral("921FE9");
    QString deepViolet = QStringLiteral("601ACA");
    QString overlayBorder = QStringLiteral("4E4E50");
};

// The key of the `colorManager` dependency (the app's provider shape).
//
// The library cannot see the app's dependency scopes, so the theme colours
// read the palette through current(): the app installs a resolver that
// returns its scoped `colorManager` value; without one the live value is used.
struct ColorManagerProvider {
    using Value = ColorManager;

    // One palette for the life of the process, made on first use.
    static const ColorManager& liveValue();
    // A fresh default palette on every call.
    static ColorManager testValue() { return ColorManager(); }

    static ColorManager current();
    // Pass an empty function to go back to the live value.
    static void setResolver(std::function<ColorManager()> resolver);
};
