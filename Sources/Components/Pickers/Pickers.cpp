/*
 * Builds grids of selectable symbols and colours, and the names a screen reader speaks for them.
 * Each picker creates one button per entry in list order and wraps the caller's callback so that a
 * click reports that entry's string. A button compares its own string with the selected one given
 * at construction, and nothing here updates that afterwards. A click therefore reports a choice
 * without moving the highlight; the owner has to build a new picker to show it.
 */
#include "Components/Pickers/Pickers.h"

#include "Style/Animation/Tween.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"

#include <VelCore/DesignSystem/ColorManager.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QPainter>

#include <utility>

QString spokenIconName(const QString& symbol)
{
    // "sun.max.fill" is heard as "Sun max": the words of the symbol, without its fill or variant.
    QStringList words;
    // Parts that are whole numbers are dropped too: "person.2.fill" becomes "Person".
    for (const QString& part : symbol.split(u'.', Qt::SkipEmptyParts)) {
        bool number = false;
        part.toInt(&number);
        if (!number && part != QLatin1String("fill") && part != QLatin1String("filled"))
            words << part;
    }
    QString name = words.join(u' ');
    // A symbol made only of dropped parts, such as "2.fill", leaves an empty name with no first
    // letter to raise.
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

// Reads the current colours at each call and compares them as text, ignoring case but nothing
// else, so a short and a long hex form of one colour don't match. If two entries share a value,
// the earlier name wins.
QString spokenColorName(const QString& hex)
{
    const ColorManager c = ColorManagerProvider::current();
    // The names stay untranslated here; the one that matches is translated on return.
    const std::pair<QString, const char*> names[] = {
        {c.skyBlue, "Sky blue"},         {c.classicBlue, "Blue"},         {c.royalBlue, "Royal blue"},
        {c.navyBlue, "Navy blue"},       {c.grassGreen, "Grass green"},   {c.appleGreen, "Apple green"},
        {c.leafGreen, "Leaf green"},     {c.softYellow, "Yellow"},        {c.sunnyOrange, "Sunny orange"},
        {c.carrotOrange, "Carrot orange"}, {c.vibrantOrange, "Orange"},   {c.coral, "Coral"},
        {c.strongRed, "Red"},            {c.watermelonPink, "Watermelon pink"}, {c.magentaPink, "Magenta"},
        {c.violet, "Violet"},            {c.classicPurple, "Purple"},     {c.deepViolet, "Deep violet"},
        {c.lightGray, "Light grey"},     {c.darkGray, "Dark grey"},
    };
    for (const auto& [value, name] : names)
        if (value.compare(hex, Qt::CaseInsensitive) == 0)
            return QCoreApplication::translate("ColorPicker", name);
    return QCoreApplication::translate("ColorPicker", "Colour %1").arg(hex);
}

// The accessible description is set once here, which suffices because the selection is fixed for
// the button's lifetime. An empty onTap leaves the click unconnected.
ListIconButton::ListIconButton(const QString& iconName, const QString& selectedIcon, std::function<void()> onTap,
                               QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(iconName)
    , m_selected(selectedIcon)
{
    setAttribute(Qt::WA_Hover);
    setFixedSize(32, 32);
    setAccessibleName(spokenIconName(iconName));
    setAccessibleDescription(isSelected() ? QCoreApplication::translate("IconPicker", "Selected") : QString());
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

QColor ListIconButton::symbolColor() const
{
    return isSelected() ? QColor(Qt::white) : Theme::customGray();
}

// Selection wins over hover, so a selected tile looks the same under the pointer.
QColor ListIconButton::tileColor() const
{
    if (isSelected())
        return Theme::customAccent();
    return m_hovering ? Theme::hover() : QColor(Qt::transparent);
}

void ListIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tileColor());
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    // The 16-point symbol sits 8 points in from each side of the 32-point tile.
    SymbolIcons::paint(p, QRectF(8, 8, 16, 16), m_icon, symbolColor(), 16);
}

void ListIconButton::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    update();
}

void ListIconButton::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

// Fills the grid row by row: index 13 lands in row 1, column 1. An icon listed twice gets two
// cells, and both show as selected if it is the chosen one.
IconPicker::IconPicker(const QStringList& availableIcons, const QString& selectedIcon,
                       std::function<void(const QString&)> onIconSelected, QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(4);
    grid->setHorizontalSpacing(8);
    // All twelve columns get a stretch even when there are fewer icons, so five icons keep to the
    // left five twelfths of the width instead of spreading out.
    for (int c = 0; c < 12; ++c) {
        grid->setColumnStretch(c, 1);
        grid->setColumnMinimumWidth(c, 10);
    }
    for (int i = 0; i < availableIcons.size(); ++i) {
        const QString name = availableIcons.at(i);
        // The name is captured by value, giving each cell its own copy after the loop ends.
        auto* cell = new ListIconButton(name, selectedIcon, [onIconSelected, name] {
            if (onIconSelected)
                onIconSelected(name);
        }, this);
        m_cells << cell;
        grid->addWidget(cell, i / 12, i % 12, Qt::AlignCenter);
    }
}

ListColorButton::ListColorButton(const QString& color, const QString& selectedColor, std::function<void()> onTap,
                                 QWidget* parent)
    : ResizableButton(parent)
    , m_color(color)
    , m_selected(selectedColor)
{
    setFixedSize(24, 24);
    setAccessibleName(spokenColorName(color));
    setAccessibleDescription(isSelected() ? QCoreApplication::translate("ColorPicker", "Selected") : QString());
    // Starts at the resting opacity, so a selected swatch appears with its ring instead of fading
    // it in. It needs m_color and m_selected already set, and must exist before the first paint
    // reads its value.
    m_ring = Tween::hoverSpring(this, ringOpacity());
    connect(this, &ResizableButton::hoverChanged, this, [this] { m_ring->setTarget(ringOpacity()); });
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

// Hover is tested first, so the full ring of a selected swatch dims from 1 to 0.5 under the
// pointer and returns when it leaves. This is the target; shownRingOpacity() is the value on the
// way there.
double ListColorButton::ringOpacity() const
{
    if (isHovering())
        return 0.5;
    return isSelected() ? 1.0 : 0.0;
}

double ListColorButton::shownRingOpacity() const
{
    return m_ring->value();
}

void ListColorButton::paintLabel(QPainter& p, const QRectF& rect)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::colorFromHex(m_color));
    p.drawEllipse(rect);
    if (shownRingOpacity() > 0) {
        QPen pen(Theme::withOpacity(Qt::white, shownRingOpacity()), 2);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The 2-point stroke is centred on an outline inset by 4, so the ring covers 3 to 5 points
        // from the swatch's edge. In a 24-point swatch the outline is 16 across.
        p.drawEllipse(rect.adjusted(4, 4, -4, -4));
    }
}

// Ten to a row: index 23 lands in row 2, column 3. As in IconPicker, the columns keep their share
// of the width when the list is short.
ColorPicker::ColorPicker(const QStringList& availableColors, const QString& selectedColor,
                         std::function<void(const QString&)> onSelectedColor, QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setVerticalSpacing(8);
    grid->setHorizontalSpacing(8);
    for (int c = 0; c < 10; ++c) {
        grid->setColumnStretch(c, 1);
        grid->setColumnMinimumWidth(c, 10);
    }
    for (int i = 0; i < availableColors.size(); ++i) {
        const QString hex = availableColors.at(i);
        auto* cell = new ListColorButton(hex, selectedColor, [onSelectedColor, hex] {
            if (onSelectedColor)
                onSelectedColor(hex);
        }, this);
        m_cells << cell;
        grid->addWidget(cell, i / 10, i % 10, Qt::AlignCenter);
    }
}
