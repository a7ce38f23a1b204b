/*
 * Turns a text style, weight and design into a QFont and keeps fonts in step with the stored
 * design and size factor. CustomFonts::make() takes the current settings from FontManager, and
 * font() then asks for the family that best draws the weight, which loads a design's files on
 * first use. Each change of design or factor emits changed(), on which the application font and
 * the widgets of applyCustomFont() are set again. followStoredSettings() should run before the
 * first font is made, or faces of a design that is not wanted may be loaded.
 */
#include "Style/Fonts/FontManager.h"

#include "Platform/Log/Log.h"
#include "Platform/Settings/TypedSettings.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <mutex>

VELBIN_LOG_CATEGORY(lcFonts, "fonts")

QString fontDesignName(FontDesign design)
{
    // With no default label the compiler can warn when a new design has no name here. The names
    // are also the stored form, so changing one turns saved choices into Default.
    switch (design) {
    case FontDesign::Serif: return QStringLiteral("serif");
    case FontDesign::Rounded: return QStringLiteral("rounded");
    case FontDesign::Monospaced: return QStringLiteral("monospaced");
    case FontDesign::Default: break;
    }
    return QStringLiteral("default");
}

FontDesign fontDesignFromName(const QString& name)
{
    if (name == QLatin1String("monospaced"))
        return FontDesign::Monospaced;
    if (name == QLatin1String("rounded"))
        return FontDesign::Rounded;
    if (name == QLatin1String("serif"))
        return FontDesign::Serif;
    // Unknown names end here, and so do names in another case, as the comparison is exact.
    return FontDesign::Default;
}

// Gives the manager without touching the application font, which lets followStoredSettings() put
// the stored values in place first. Other code goes through shared().
FontManager& FontManager::instance()
{
    static FontManager* manager = [] {
        auto* m = new FontManager; // lives until the process ends
        // Dialogs, tooltips, fields and list rows draw the body font of the
        // current design and factor, like every styled text beside them.
        connect(m, &FontManager::changed, m, &FontManager::applyApplicationFont);
        return m;
    }();
    return *manager;
}

FontManager& FontManager::shared()
{
    FontManager& manager = instance();
    static bool applied = false;
    // Until a QApplication exists the flag stays false, so a later call tries again. It is set
    // before the font is applied because building that font calls shared() once more, and the
    // nested call must return at once instead of recursing.
    if (!applied && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        applied = true;
        manager.applyApplicationFont();
    }
    return manager;
}

QFont FontManager::applicationFont()
{
    return CustomFonts::make(TextStyle::Body).font();
}

void FontManager::applyApplicationFont()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const QFont font = applicationFont();
    // Setting an application font notifies the widgets, so an equal font is not set again.
    if (QApplication::font() != font)
        QApplication::setFont(font);
}

// Emits changed() even when the design is the same; the settings listener compares before it calls
// this.
void FontManager::setFontDesign(FontDesign design)
{
    m_design = design;
    emit changed();
}

void FontManager::setFontFactor(double factor)
{
    m_factor = factor;
    emit changed();
}

void FontManager::setFontFactor(ContentSizeCategory category)
{
    setFontFactor(factorFor(category));
}

namespace {
const QString kDesignKey = QStringLiteral("fontDesign");
const QString kFactorKey = QStringLiteral("fontSizeFactor");
} // namespace

void FontManager::followStoredSettings()
{
    FontManager& manager = instance();
    TypedSettings& settings = TypedSettings::instance();
    FontDesign design = FontDesign::Rounded;
    // A missing value, or one that is not a string, counts as no choice: Rounded is used and
    // written back, so the store then holds a valid name.
    if (const std::optional<QVariant> stored = settings.value(kDesignKey); stored && stored->typeId() == QMetaType::QString)
        design = fontDesignFromName(stored->toString());
    else
        settings.setValue(kDesignKey, fontDesignName(FontDesign::Rounded));
    const std::optional<QVariant> factor = settings.value(kFactorKey);
    bool ok = false;
    // A value that cannot be read as a number leaves ok false and counts as 1.0. The text "1.04"
    // converts and is accepted.
    const double stored = factor ? factor->toDouble(&ok) : 1.0;
    // Both at once and before the first application font when the program
    // starts: only the faces of the stored design are loaded.
    if (design != manager.m_design || (ok ? stored : 1.0) != manager.m_factor) {
        // The members are set directly because the two setters would emit changed() twice, the
        // first time with one old value still in place.
        manager.m_design = design;
        manager.m_factor = ok ? stored : 1.0;
        emit manager.changed();
    }
    // Applies the application font even when the stored values equal the current ones and no
    // signal was sent.
    shared();

    static QMetaObject::Connection following;
    // Drops the connection of an earlier call, so calling this again does not handle each change
    // twice. On the first call the connection is empty and nothing happens.
    QObject::disconnect(following);
    following = connect(&settings, &TypedSettings::valueChanged, &manager, [&manager, &settings](const QString& key) {
        if (key == kDesignKey) {
            const std::optional<QVariant> v = settings.value(kDesignKey);
            if (v && v->typeId() == QMetaType::QString && fontDesignFromName(v->toString()) != manager.m_design)
                manager.setFontDesign(fontDesignFromName(v->toString()));
        } else if (key == kFactorKey) {
            // Unlike at the start, a missing or unreadable value is ignored here and the current
            // factor stays.
            const std::optional<QVariant> v = settings.value(kFactorKey);
            bool valid = false;
            const double f = v ? v->toDouble(&valid) : 1.0;
            if (valid && f != manager.m_factor)
                manager.setFontFactor(f);
        }
    });
}

void FontManager::storeFontDesign(FontDesign design)
{
    // The member changes before the store does, so the settings listener finds the design already
    // equal and does not emit changed() a second time.
    setFontDesign(design);
    TypedSettings::instance().setValue(kDesignKey, fontDesignName(design));
}

// Steps of 0.02 around Large, which is 1.0: three smaller categories go down to 0.94 and eight
// larger ones up to 1.16.
double FontManager::factorFor(ContentSizeCategory category)
{
    switch (category) {
    case ContentSizeCategory::ExtraSmall: return 0.94;
    case ContentSizeCategory::Small: return 0.96;
    case ContentSizeCategory::Medium: return 0.98;
    case ContentSizeCategory::Large: return 1.0;
    case ContentSizeCategory::ExtraLarge: return 1.02;
    case ContentSizeCategory::ExtraExtraLarge: return 1.04;
    case ContentSizeCategory::ExtraExtraExtraLarge: return 1.06;
    case ContentSizeCategory::AccessibilityMedium: return 1.08;
    case ContentSizeCategory::AccessibilityLarge: return 1.10;
    case ContentSizeCategory::AccessibilityExtraLarge: return 1.12;
    case ContentSizeCategory::AccessibilityExtraExtraLarge: return 1.14;
    case ContentSizeCategory::AccessibilityExtraExtraExtraLarge: return 1.16;
    case ContentSizeCategory::Unknown: break;
    }
    return 1.0;
}

namespace {

// One face of a loaded font file.
struct Face {
    QString family;
    int weight;
    bool italic;
};

struct FontFamilies {
    QHash<FontDesign, QString> byDesign;
    // Every face of a design: some files name each weight as a family of its
    // own ("Quicksand Medium"), so the family alone does not reach it.
    QHash<FontDesign, QList<Face>> faces;
    QString emoji;
    // Designs that were tried, with or without success; a design whose files are missing is not
    // looked for again.
    QSet<FontDesign> loaded;
    bool emojiLoaded = false;
};

// Loads the installed font files so every machine draws the same faces; a
// missing file falls back to the system's generic family and is logged.
QString loadFamily(const QStringList& files, const QString& fallback, QList<Face>* faces = nullptr)
{
    QString family;
    for (const QString& file : files) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) {
            qCWarning(lcFonts) << "Could not load font" << file;
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // The first file that loads names the design, which is why "Regular" leads the lists
        // below. A later file may carry a family name for its own weight only.
        if (family.isEmpty() && !families.isEmpty())
            family = families.first();
        if (!faces)
            continue;
        for (const QString& name : families) {
            for (const QString& style : QFontDatabase::styles(name)) {
                const Face face{name, QFontDatabase::weight(name, style), QFontDatabase::italic(name, style)};
                // styles() lists the whole family, so faces of earlier files turn up again with
                // each new file. The first face for a pair of weight and slant is kept.
                const bool known = std::any_of(faces->cbegin(), faces->cend(), [&](const Face& f) {
                    return f.weight == face.weight && f.italic == face.italic;
                });
                if (!known)
                    faces->append(face);
            }
        }
    }
    return family.isEmpty() ? fallback : family;
}

// The face that draws `weight`: the exact one, else the nearest by the usual
// rule (heavier first above 500, lighter first below 400).
std::optional<Face> nearestFace(const QList<Face>& faces, int weight, bool italic)
{
    QList<Face> candidates;
    for (const Face& f : faces)
        if (f.italic == italic)
            candidates << f;
    // A design without italic files still gets a face of the right weight; font() asks for italic
    // as well, so Qt can slant the upright one.
    if (candidates.isEmpty())
        candidates = faces;
    if (candidates.isEmpty())
        return std::nullopt;
    auto score = [weight](const Face& f) {
        const int d = f.weight - weight;
        if (d == 0)
            return 0;
        // From 400 to 500 the heavier side is preferred only up to 500. For 450, a face of 500
        // scores 50, one of 400 scores 10050 and one of 700 scores 10250.
        const bool preferHeavier = weight > 500 || (weight >= 400 && weight <= 500 && f.weight <= 500);
        const bool onPreferredSide = preferHeavier ? d > 0 : d < 0;
        // 10000 is more than two weights can differ by, so a face on the preferred side wins at
        // any distance. With faces of 300, 400, 500 and 700, a wish for 600 takes 700 (score 100)
        // over 500 (score 10100). Equal scores go to the face loaded first.
        return (onPreferredSide ? 0 : 10000) + std::abs(d);
    };
    return *std::min_element(candidates.cbegin(), candidates.cend(),
                             [&](const Face& a, const Face& b) { return score(a) < score(b); });
}

// The files of one design, loaded on its first use: a start draws with one
// design and need not read the faces of the other three.
void loadDesign(FontFamilies& f, FontDesign design)
{
    switch (design) {
    case FontDesign::Default: {
        const QString inter = QStringLiteral("/usr/share/fonts/opentype/inter/Inter-");
        QStringList interFiles;
        for (const char* w : {"Regular", "Medium", "SemiBold", "Bold", "Italic", "MediumItalic", "SemiBoldItalic",
                              "BoldItalic", "Light", "Thin", "ExtraLight", "ExtraBold", "Black"})
            interFiles << inter + QLatin1String(w) + QStringLiteral(".otf");
        f.byDesign[FontDesign::Default] =
            loadFamily(interFiles, QStringLiteral("Sans Serif"), &f.faces[FontDesign::Default]);
        break;
    }
    case FontDesign::Rounded: {
        const QString quicksand = QStringLiteral("/usr/share/fonts/truetype/quicksand/Quicksand-");
        QStringList quicksandFiles;
        for (const char* w : {"Regular", "Medium", "Bold", "Light"})
            quicksandFiles << quicksand + QLatin1String(w) + QStringLiteral(".ttf");
        // No fallback name is passed, so an empty result means that none of the files loaded.
        const QString family = loadFamily(quicksandFiles, QString(), &f.faces[FontDesign::Rounded]);
        if (!family.isEmpty()) {
            f.byDesign[FontDesign::Rounded] = family;
        } else {
            // Without its files the design draws with the default one.
            if (!f.loaded.contains(FontDesign::Default)) {
                // Calls itself and not families(), whose mutex is already held here and cannot be
                // locked twice by one thread. For the same reason the design is marked as loaded
                // by hand. The face list of Rounded stays empty, so faceFamily() falls back to
                // family().
                loadDesign(f, FontDesign::Default);
                f.loaded.insert(FontDesign::Default);
            }
            f.byDesign[FontDesign::Rounded] = f.byDesign[FontDesign::Default];
        }
        break;
    }
    case FontDesign::Serif: {
        // A serif with every weight the text styles use (regular to bold).
        const QString serif = QStringLiteral("/usr/share/fonts/truetype/vollkorn/Vollkorn-");
        QStringList serifFiles;
        for (const char* w : {"Regular", "Medium", "SemiBold", "Bold", "Italic", "MediumItalic", "SemiBoldItalic",
                              "BoldItalic"})
            serifFiles << serif + QLatin1String(w) + QStringLiteral(".ttf");
        f.byDesign[FontDesign::Serif] = loadFamily(serifFiles, QStringLiteral("Serif"), &f.faces[FontDesign::Serif]);
        break;
    }
    case FontDesign::Monospaced: {
        const QString mono = QStringLiteral("/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-");
        QStringList monoFiles;
        for (const char* w : {"Regular", "Medium", "SemiBold", "Bold", "Italic", "MediumItalic", "BoldItalic"})
            monoFiles << mono + QLatin1String(w) + QStringLiteral(".ttf");
        f.byDesign[FontDesign::Monospaced] =
            loadFamily(monoFiles, QStringLiteral("Monospace"), &f.faces[FontDesign::Monospaced]);
        break;
    }
    }
}

// Guards the one FontFamilies object. families() releases it on return, so callers lock it again
// before they read through the reference: another thread may be adding a design.
std::mutex familiesMutex;

// The loaded families, with `design` among them (and the emoji family).
const FontFamilies& families(std::optional<FontDesign> design)
{
    static FontFamilies f;
    std::lock_guard lock(familiesMutex);
    if (!f.emojiLoaded) {
        f.emoji = loadFamily({QStringLiteral("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf")},
                             QStringLiteral("Noto Color Emoji"));
        f.emojiLoaded = true;
    }
    // Without a design only the emoji font is loaded, which spares emojiFamily() the reading of a
    // text design.
    if (design && !f.loaded.contains(*design)) {
        loadDesign(f, *design);
        f.loaded.insert(*design);
    }
    return f;
}

double logicalDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Before there is a screen, 96 keeps the division in font() valid.
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

} // namespace

QString FontManager::family(FontDesign design)
{
    const FontFamilies& f = families(design);
    std::lock_guard lock(familiesMutex);
    return f.byDesign.value(design);
}

QString FontManager::faceFamily(FontDesign design, int weight, bool italic)
{
    const FontFamilies& f = families(design);
    std::optional<Face> face;
    {
        std::lock_guard lock(familiesMutex);
        face = nearestFace(f.faces.value(design), weight, italic);
    }
    return face ? face->family : family(design);
}

QString FontManager::emojiFamily()
{
    const FontFamilies& f = families(std::nullopt);
    std::lock_guard lock(familiesMutex);
    return f.emoji;
}

CustomFonts CustomFonts::make(TextStyle style, std::optional<QFont::Weight> weight, bool italic,
                              std::optional<FontDesign> design)
{
    const FontManager& manager = FontManager::shared();
    CustomFonts fonts;
    fonts.factor = manager.fontFactor();
    // Without a design of its own, text other than headings follows the setting only for Rounded.
    // With Serif or Monospaced chosen it stays in Default, while headings take the chosen design
    // in resolvedDesign().
    fonts.fontDesign = design.value_or(manager.fontDesign() == FontDesign::Rounded ? FontDesign::Rounded
                                                                                    : FontDesign::Default);
    fonts.italic = italic;
    fonts.size = style;
    fonts.weight = weight;
    return fonts;
}

double CustomFonts::baseSize(TextStyle style)
{
    switch (style) {
    case TextStyle::LargeTitle: return 24;
    case TextStyle::Title: return 22;
    case TextStyle::Title2: return 17;
    case TextStyle::Title3: return 15;
    case TextStyle::Headline: return 13;
    case TextStyle::Subheadline: return 11;
    case TextStyle::Body: return 13;
    case TextStyle::Callout: return 12;
    case TextStyle::Footnote:
    case TextStyle::Caption:
    case TextStyle::Caption2: return 10;
    case TextStyle::Other: break;
    }
    return 13;
}

namespace {
bool isHeading(TextStyle style)
{
    return style == TextStyle::LargeTitle || style == TextStyle::Title || style == TextStyle::Title2
        || style == TextStyle::Title3 || style == TextStyle::Headline;
}
} // namespace

QFont::Weight CustomFonts::resolvedWeight() const
{
    if (weight)
        return *weight;
    // Headline is tested first because isHeading() includes it too, and it would otherwise come
    // out as DemiBold.
    if (size == TextStyle::Headline)
        return QFont::Medium;
    if (isHeading(size))
        return QFont::DemiBold;
    return QFont::Normal;
}

FontDesign CustomFonts::resolvedDesign() const
{
    // Headings follow the application's design whatever the modifier carries;
    // the name round trip maps any unknown design to Default.
    const FontDesign source = isHeading(size) ? FontManager::shared().fontDesign() : fontDesign;
    return fontDesignFromName(fontDesignName(source));
}

QFont CustomFonts::font() const
{
    QFont f;
    const FontDesign design = resolvedDesign();
    const QString face = FontManager::faceFamily(design, resolvedWeight(), italic);
    // Qt tries the families in this order for each character. The face for the weight leads, the
    // design's main family follows if it has another name, and the emoji font stays last so that
    // it only fills in what the text fonts lack.
    QStringList families{face};
    if (face != FontManager::family(design))
        families << FontManager::family(design);
    families << FontManager::emojiFamily();
    f.setFamilies(families);
    // Qt scales points by the screen's resolution, and this cancels that: a pointSize() of 13 at
    // 96 dpi becomes 9.75, which is drawn at 13 pixels.
    f.setPointSizeF(pointSize() * 72.0 / logicalDpi());
    f.setWeight(resolvedWeight());
    f.setItalic(italic);
    if (tracking() != 0.0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, tracking());
    return f;
}

QFont customFont(TextStyle style, std::optional<QFont::Weight> weight, bool italic)
{
    return CustomFonts::make(style, weight, italic).font();
}

void applyCustomFont(QWidget* widget, TextStyle style, std::optional<QFont::Weight> weight, bool italic)
{
    if (!widget)
        return;
    // Captures the request and not a finished font, so each changed() builds the font anew from
    // the current design and factor.
    auto apply = [widget, style, weight, italic] { widget->setFont(customFont(style, weight, italic)); };
    apply();
    // The widget is the context object, so the connection ends when it is destroyed. A second call
    // for the same widget adds a connection that runs after the first, so the later style wins.
    QObject::connect(&FontManager::shared(), &FontManager::changed, widget, apply);
}
