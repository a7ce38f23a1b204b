/*
 * Supplies the shared pieces of the settings pages: text labels, themed backgrounds, a scrolling
 * page and bordered cards. Colours come either as a fixed QColor or as a function, the latter so
 * they can be asked for again when the theme changes. Backgrounds are kept current by an event
 * filter owned by the widget it watches. CardButton paints its lines itself, so its size hint and
 * its painting must use the same fonts, gaps and paddings.
 */
#include "Settings/SettingsWidgets.h"

#include "Components/Base/Paint.h"
#include "Components/Base/RoundedBackground.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"

#include <VelCore/DesignSystem/Color.h>

#include <QEvent>
#include <QPainter>
#include <QPen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace settings {

QColor customOrange() { return Color::customOrange().toQColor(); }
QColor customPink() { return Color::customPink().toQColor(); }

void setTextColor(QLabel* label, const QColor& color)
{
    // Starts from the label's own palette so that its other roles are kept.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

QLabel* textLabel(const QString& text, TextStyle style, std::optional<QFont::Weight> weight, const QColor& color,
                  QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default and would render text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    applyCustomFont(label, style, weight);
    // An invalid colour means the palette is left alone; the overload taking a function relies on
    // this.
    if (color.isValid())
        setTextColor(label, color);
    return label;
}

void setTextColor(QLabel* label, QColor (*color)())
{
    // Passes the function on rather than its result, so the colour isn't fixed at this moment.
    Theme::colorText(label, color, {QPalette::WindowText, QPalette::Text});
}

QLabel* textLabel(const QString& text, TextStyle style, std::optional<QFont::Weight> weight, QColor (*color)(),
                  QWidget* parent)
{
    // QColor() selects the overload for a fixed colour and, being invalid, sets none before the
    // function is applied.
    QLabel* label = textLabel(text, style, weight, QColor(), parent);
    setTextColor(label, color);
    return label;
}

QLabel* platformLabel(const QString& text, bool footnote, QColor (*color)(), QWidget* parent)
{
    QLabel* label = platformLabel(text, footnote, QColor(), parent);
    setTextColor(label, color);
    return label;
}

QLabel* platformLabel(const QString& text, bool footnote, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(footnote ? 10 : 13);
    label->setFont(font);
    if (color.isValid())
        setTextColor(label, color);
    return label;
}

namespace {

void applyBackground(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Theme::customBackground());
    widget->setPalette(palette);
}

// An own palette no longer follows the application's: it is set again on its changes. A child
// hears of a new application palette only as a change of its own palette.
class BackgroundFollower : public QObject {
public:
    // Being a child of the widget, the filter is destroyed with it and needs no other owner.
    explicit BackgroundFollower(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Setting the palette here raises PaletteChange again. That second pass sets the same
        // colour, which Qt treats as no change, so the recursion ends. The cast holds because the
        // filter is installed on a QWidget only.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
            || event->type() == QEvent::ThemeChange)
            applyBackground(static_cast<QWidget*>(watched));
        // The event goes on to the widget, which still has to react to the new palette itself.
        return false;
    }
};

} // namespace

void fillWithBackground(QWidget* widget)
{
    // Without this a child widget doesn't paint its Window colour, and the palette set next would
    // have no visible effect.
    widget->setAutoFillBackground(true);
    applyBackground(widget);
    new BackgroundFollower(widget);
}

// The new column's layout is handed back through content, replacing what the caller's pointer
// held; the page adds its widgets there.
QScrollArea* scrollPage(QWidget* owner, QVBoxLayout*& content)
{
    auto* scroll = new QScrollArea(owner);
    // A Tab stop of its own (it scrolls with the keys): named after its page.
    scroll->setAccessibleName(owner->accessibleName());
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the column follow the viewport's width, which matters as the horizontal scroll bar is
    // turned off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget(scroll);
    fillWithBackground(column);
    fillWithBackground(scroll->viewport());
    content = new QVBoxLayout(column);
    // The layout has to be in place before this call, or the column may never become visible. The
    // scroll area owns the column from here on.
    scroll->setWidget(column);
    return scroll;
}

CardRow::CardRow(QWidget* parent) : QWidget(parent) {}

void CardRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedBackground{std::nullopt, Theme::customBorder(), 0.5, 12, false, false}.paint(painter, QRectF(rect()));
}

CardButton::CardButton(QList<Line> lines, int verticalPadding, QWidget* parent)
    : ResizableButton(parent), m_lines(std::move(lines)), m_verticalPadding(verticalPadding)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QStringList texts;
    for (const Line& line : m_lines)
        texts << line.text;
    // The lines are painted rather than set as button text, so assistive tools learn them from
    // this name: "Name" and "Email" become "Name Email".
    setAccessibleName(texts.join(QLatin1Char(' ')));
}

// The function runs at each paint, so the fill can follow the theme. Pass nullopt for no fill; an
// optional holding an empty function would throw in paintLabel().
void CardButton::setFill(std::optional<std::function<QColor()>> fill)
{
    m_fill = std::move(fill);
    update();
}

void CardButton::setLines(QList<Line> lines)
{
    m_lines = std::move(lines);
    QStringList texts;
    for (const Line& line : m_lines)
        texts << line.text;
    setAccessibleName(texts.join(QLatin1Char(' ')));
    // The size hint depends on the lines, so the layout has to ask for it again; a repaint alone
    // would keep the old height.
    updateGeometry();
    update();
}

void CardButton::setLeadingImage(QPixmap image)
{
    m_leadingImage = std::move(image);
    update();
}

void CardButton::setBusy(bool busy)
{
    m_busy = busy;
    update();
}

// Both measuring and painting take their font from here, which keeps them in step. A line that
// doesn't scale gets a factor of 1.0, set before font() builds the result.
QFont CardButton::lineFont(const Line& line) const
{
    CustomFonts font = CustomFonts::make(line.style, line.weight, false, line.design);
    if (line.design)
        font.fontDesign = *line.design;
    if (!line.scales)
        font.factor = 1.0;
    QFont qfont = font.font();
    if (line.design)
        qfont.setFamily(FontManager::faceFamily(*line.design, font.resolvedWeight()));
    return qfont;
}

QSize CardButton::sizeHint() const
{
    double height = 0;
    double width = 0;
    for (const Line& line : m_lines) {
        const QFont font = lineFont(line);
        height += Paint::lineHeight(font);
        width = std::max(width, Paint::textWidth(font, line.text));
    }
    // Gaps lie between lines only. Two lines of 20 with a vertical padding of 10 give 20 + 20 + 8
    // + 20 = 68.
    if (m_lines.size() > 1)
        height += 8 * (m_lines.size() - 1);
    return QSize(int(std::ceil(width)) + 2 * kPadding, int(std::ceil(height)) + 2 * m_verticalPadding);
}

QSize CardButton::minimumSizeHint() const
{
    // The width may shrink to the bare paddings in a narrow window, but the height stays full so
    // that no line is cut off below.
    return QSize(2 * kPadding, sizeHint().height());
}

void CardButton::paintLabel(QPainter& painter, const QRectF& rect)
{
    std::optional<QColor> fill;
    if (m_fill)
        fill = (*m_fill)();
    RoundedBackground{fill, Theme::customBorder(), 0.5, 12, false, false}.paint(painter, rect);
    double y = rect.top() + m_verticalPadding;
    double x = rect.left() + kPadding;
    if (!m_leadingImage.isNull()) {
        // Scales the whole pixmap into a 16 pixel square centred on the card; the text then starts
        // 24 pixels further right.
        painter.drawPixmap(QRectF(x, rect.center().y() - 8, 16, 16), m_leadingImage, QRectF(m_leadingImage.rect()));
        x += 16 + 8;
    }
    if (m_busy) {
        const QRectF spinner(rect.right() - kPadding - 12, rect.center().y() - 6, 12, 12);
        painter.setPen(QPen(Theme::customGray(), 1.5));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this
        // starts at the top and sweeps three quarters, leaving the upper right open.
        painter.drawArc(spinner, 90 * 16, 270 * 16);
    }
    for (const Line& line : m_lines) {
        const QFont font = lineFont(line);
        const double height = Paint::lineHeight(font);
        // A line without a colour function uses the palette's text colour.
        const QColor color = line.color ? line.color() : palette().color(QPalette::WindowText);
        Paint::text(painter, QRectF(x, y, rect.right() - kPadding - x, height), line.text, font, color);
        // The same gap of 8 as in sizeHint(); changing one alone would put the lines off the
        // measured height.
        y += height + 8;
    }
}

} // namespace settings
