#pragma once

#include <QFont>
#include <QObject>
#include <QString>

#include <optional>

class QWidget;

enum class FontDesign { Default, Serif, Rounded, Monospaced };

enum class TextStyle {
    LargeTitle, Title, Title2, Title3, Headline, Subheadline, Body, Callout, Footnote, Caption, Caption2,
    Other, // any style outside the table: 13 points, regular, the modifier's design
};

// Stored form of the design setting: "default", "serif", "rounded", "monospaced".
QString fontDesignName(FontDesign design);
// Exact, case-sensitive; any other text gives Default.
FontDesign fontDesignFromName(const QString& name);

enum class ContentSizeCategory {
    ExtraSmall, Small, Medium, Large, ExtraLarge, ExtraExtraLarge, ExtraExtraExtraLarge,
    AccessibilityMedium, AccessibilityLarge, AccessibilityExtraLarge, AccessibilityExtraExtraLarge,
    AccessibilityExtraExtraExtraLarge, Unknown,
};

// The application-wide font design and size factor. Writers copy the stored
// settings into it; every widget that draws text follows `changed`.
class FontManager : public QObject {
    Q_OBJECT
public:
    static FontManager& shared();

    FontDesign fontDesign() const { return m_design; }
    void setFontDesign(FontDesign design);
    double fontFactor() const { return m_factor; }
    void setFontFactor(double factor);
    void setFontFactor(ContentSizeCategory category);

    static double factorFor(ContentSizeCategory category);

    // Copies the stored "fontDesign" (rounded, and stored so, when no text is
    // stored) and "fontSizeFactor" (1.0 when absent) into the manager, and
    // follows later writes of either setting. Called before `shared()`, the
    // first application font is already the stored one.
    static void followStoredSettings();
    // Sets the design and stores its name under "fontDesign".
    void storeFontDesign(FontDesign design);

    // The family of a design; the fonts are loaded on first use.
    static QString family(FontDesign design);
    static QString emojiFamily();
    // The family holding the face nearest to `weight` (the design's own family
    // when it has one face per weight).
    static QString faceFamily(FontDesign design, int weight, bool italic = false);

    // The body font of the current design and factor; it is the application's
    // font, kept in step with every change of the manager.
    static QFont applicationFont();
    void applyApplicationFont();

signals:
    void changed();

private:
    FontManager() = default;
    // The manager, without applying the application font.
    static FontManager& instance();
    FontDesign m_design = FontDesign::Default;
    double m_factor = 1.0;
};

// One text style with its options; `font()` is the font to draw with.
struct CustomFonts {
    double factor = 1.0;
    FontDesign fontDesign = FontDesign::Default;
    bool italic = false;
    TextStyle size = TextStyle::Body;
    std::optional<QFont::Weight> weight;

    bool operator==(const CustomFonts&) const = default;

    // As views build it: the manager's factor, and its design when that is
    // rounded (the default design otherwise) unless a design is given.
    static CustomFonts make(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt, bool italic = false,
                            std::optional<FontDesign> design = std::nullopt);

    static double baseSize(TextStyle style);
    double pointSize() const { return baseSize(size) * factor; }
    QFont::Weight resolvedWeight() const;
    FontDesign resolvedDesign() const;
    double tracking() const { return size == TextStyle::LargeTitle ? -0.1 : 0.0; }
    // Sized so that one point is one device-independent pixel.
    QFont font() const;
};

// Shorthand: CustomFonts::make(...).font().
QFont customFont(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt, bool italic = false);

// Sets the widget's font to the style and keeps it in step with FontManager.
void applyCustomFont(QWidget* widget, TextStyle style, std::optional<QFont::Weight> weight = std::nullopt,
                     bool italic = false);
