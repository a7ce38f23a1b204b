/*
 * Holds the widgets the onboarding screens are built from: themed labels, a rounded text field, a
 * card, a mascot with a speech bubble, and a password rating. Labels are coloured through
 * functions handed to the theme, while the custom painting asks the theme for most of its colours
 * as it draws. The mascot follows its store and repaints when that reports a change; the card and
 * the password rating change only when their owner calls them.
 */
#include "Onboarding/OnboardingComponents.h"

#include "Components/Base/RoundedBackground.h"
#include "Models/LocalizedText.h"
#include "Style/Assets/Assets.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

// An invalid colour means that the label keeps the palette it has, which the overload below and
// the password labels rely on to have the theme colour them afterwards. Plain text keeps
// characters such as "<" in a text from being read as markup.
QLabel* styledLabel(const QString& text, TextStyle style, const QColor& color, std::optional<QFont::Weight> weight,
                    QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    applyCustomFont(label, style, weight);
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

QLabel* styledLabel(const QString& text, TextStyle style, std::function<QColor()> color,
                    std::optional<QFont::Weight> weight, QWidget* parent)
{
    // The invalid colour skips the fixed palette entry, so that the colour function alone decides.
    QLabel* label = styledLabel(text, style, QColor(), weight, parent);
    Theme::colorText(label, std::move(color));
    return label;
}

// ---- field ----

OnboardingField::OnboardingField(const QString& accessibleName, QWidget* parent)
    : QLineEdit(parent), m_background(Theme::customSecondaryBackground())
{
    setFrame(false);
    // The line edit's own base would paint over the rounded field, leaving only the text.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    setAccessibleName(accessibleName);
    // Left, top, right, bottom: the text keeps 10 from the sides and 14 from the top and bottom of
    // the painted shape.
    setTextMargins(10, 14, 10, 14);
    applyCustomFont(this, TextStyle::Body);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

// Setting the same text again would move the cursor to the end and clear the selection and undo
// history, so text that comes back unchanged while the user types is ignored.
void OnboardingField::showText(const QString& text)
{
    if (this->text() != text)
        setText(text);
}

void OnboardingField::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        RoundedBackground{m_background, Theme::customBorder(), 0.5, 16, false, false}.paint(painter, QRectF(rect()));
    }
    QLineEdit::paintEvent(event);
}

// ---- card ----

OnboardingCardView::OnboardingCardView(std::optional<QString> icon, std::optional<QColor> iconColor, QString title,
                                       std::optional<QString> description, QWidget* parent)
    : QWidget(parent), m_icon(std::move(icon)), m_iconColor(iconColor), m_title(std::move(title))
{
    setMaximumWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    m_iconLabel = new QLabel(this);
    m_titleLabel = styledLabel(m_title, TextStyle::Headline, &Theme::neutral, std::nullopt, this);
    line->addWidget(m_iconLabel);
    line->addWidget(m_titleLabel);
    line->addStretch();
    column->addLayout(line);
    if (description) {
        // Kept so that setDescription can return to it when it is given no text.
        m_madeDescription = *description;
        m_description = styledLabel(*description, TextStyle::Subheadline, &Theme::customGray, std::nullopt, this);
        m_description->setWordWrap(true);
        column->addWidget(m_description);
    }
    setAccessibleName(m_title);
    // Sets the icon and colours through the same path as later changes. The members can be passed
    // although update assigns to them, because its parameters are copies.
    update(m_icon, m_iconColor, 1.0);
}

// No text brings back the description the card was made with. A card made without one has no
// label, so the call has no effect on it.
void OnboardingCardView::setDescription(const std::optional<QString>& text)
{
    const QString shown = text.value_or(m_madeDescription);
    if (m_description && m_description->text() != shown)
        m_description->setText(shown);
}

QString OnboardingCardView::description() const
{
    return m_description ? m_description->text() : QString();
}

// Hides QWidget::update, so a plain repaint of a card has to name the base class, as the last line
// here does. Without an icon the label is hidden and the title moves to the leading edge.
void OnboardingCardView::update(std::optional<QString> icon, std::optional<QColor> iconColor, double opacity)
{
    m_icon = std::move(icon);
    m_iconColor = iconColor;
    m_opacity = opacity;
    m_iconLabel->setVisible(m_icon.has_value());
    if (m_icon)
        m_iconLabel->setPixmap(SymbolIcons::pixmap(*m_icon, m_iconColor.value_or(Theme::neutral()), 16,
                                                   devicePixelRatioF()));
    // A card set back is drawn fainter, yet its texts still read: the colour mixed toward the
    // background, at the lightness where it reads.
    const auto dim = [opacity](QLabel* label, QColor (*color)()) {
        if (!label)
            return;
        Theme::colorText(label, [color, opacity] {
            if (opacity >= 1.0)
                return color();
            const QColor c = color(), back = Theme::customBackground();
            // Mixes one channel: at opacity 0.6 a text value of 0 over a background of 250 gives 0
            // * 0.6 + 250 * 0.4 = 100.
            const auto mix = [opacity](int a, int b) { return int(std::lround(a * opacity + b * (1 - opacity))); };
            return Theme::readable(QColor(mix(c.red(), back.red()), mix(c.green(), back.green()), mix(c.blue(), back.blue())));
        });
    };
    dim(m_titleLabel, &Theme::neutral);
    dim(m_description, &Theme::customGray);
    // Replaces the full-strength pixmap set above. The icon is made translucent rather than mixed,
    // and is not adjusted for legibility as the texts are.
    if (m_icon && opacity < 1.0)
        m_iconLabel->setPixmap(SymbolIcons::pixmap(
            *m_icon, Theme::withOpacity(m_iconColor.value_or(Theme::neutral()), opacity), 16, devicePixelRatioF()));
    QWidget::update();
}

void OnboardingCardView::paintEvent(QPaintEvent*) {}

// ---- mascot ----

OnboardingPetView::OnboardingPetView(arch::Store<OnboardingPetFeature> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store))
{
    // Sets the widget's own font, which both the measuring in bubbleRect and the painting use;
    // they must stay the same for the text to fit.
    applyCustomFont(this, TextStyle::Title3);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); // the pet is never cut off
    setAccessibleName(tr("Mascot"));
    // The size hint depends on the text, so a new text needs a new layout as well as a repaint.
    m_store.observe(static_cast<QObject*>(this), std::function<void()>([this] {
        setAccessibleDescription(m_store.state().petText);
        updateGeometry();
        update();
    }));
    // Fills in the description for the state the store holds now, without depending on a first
    // change.
    setAccessibleDescription(m_store.state().petText);
}

std::optional<QString> OnboardingPetView::imageName(PetType pet)
{
    switch (pet) {
    case PetType::dog:
        return QStringLiteral("dog-still-facing-left");
    case PetType::cat:
        return QStringLiteral("cat-still-facing-right");
    // Without an image only the bubble and its stem are painted, though the size hint still leaves
    // room for a pet.
    case PetType::parrot:
        return std::nullopt;
    }
    return std::nullopt;
}

// Sizes the bubble to its widest line, with 8 of padding on each side. Two lines, the wider 100
// across, at a line spacing of 20 give a bubble of 116 by 56 that starts 32 from the left. An
// empty text still counts as one line.
QRectF OnboardingPetView::bubbleRect() const
{
    const QFontMetricsF metrics(font());
    const QStringList lines = m_store.state().petText.split(u'\n');
    double width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const double height = metrics.lineSpacing() * lines.size();
    return QRectF(32, 0, width + 16, height + 16);
}

QSize OnboardingPetView::sizeHint() const
{
    const QRectF bubble = bubbleRect();
    // The right margin matches the left one, and below the bubble come 12 for the stem and 72 for
    // the pet. The 116 by 56 bubble gives 180 by 140. paintEvent uses the same numbers, so change
    // them together.
    return QSize(int(bubble.right() + 32), int(bubble.height() + 12 + 72));
}

void OnboardingPetView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bubble = bubbleRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::customSecondaryBackground());
    painter.drawRoundedRect(bubble, 16, 16);
    // The stem, 48 points in from the bubble's leading edge.
    QPolygonF stem;
    const double x = bubble.left() + 48;
    // The base starts 1 inside the bubble so that no seam shows between the two shapes. The tip
    // ends 12 below it, level with the top of the pet.
    stem << QPointF(x, bubble.bottom() - 1) << QPointF(x + 14, bubble.bottom() - 1) << QPointF(x + 4, bubble.bottom() + 12);
    painter.drawPolygon(stem);
    painter.setPen(Theme::neutral());
    painter.setFont(font());
    painter.drawText(bubble.adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignTop, m_store.state().petText);
    if (const std::optional<QString> name = imageName(m_store.state().selectedPet)) {
        const QRect target(int(bubble.left()), int(bubble.bottom() + 12), 72, 72);
        QPixmap pet = Assets::pixmap(*name, target.size(), devicePixelRatioF());
        if (m_store.state().selectedPet == PetType::dog)
            pet = pet.transformed(QTransform().scale(-1, 1)); // the dog faces the bubble, like the cat
        painter.drawPixmap(target, pet);
    }
}

// ---- password strength ----

QString strengthLabel(PasswordStrength strength)
{
    switch (strength) {
    case PasswordStrength::poor:
        return QStringLiteral("Poor");
    case PasswordStrength::medium:
        return QStringLiteral("Medium");
    case PasswordStrength::good:
        return QStringLiteral("Good!");
    case PasswordStrength::excellent:
        return QStringLiteral("Wow, excellent!");
    }
    return QString();
}

QColor strengthColor(PasswordStrength strength)
{
    switch (strength) {
    case PasswordStrength::poor:
        return Theme::customRed();
    case PasswordStrength::medium:
        return Theme::customYellow();
    case PasswordStrength::good:
    case PasswordStrength::excellent:
        return Theme::customGreen();
    }
    return Theme::customGreen();
}

// The share of the bar that is filled: at a width of 200, poor fills 40, medium 100, good 150 and
// excellent all of it.
double strengthFill(PasswordStrength strength)
{
    switch (strength) {
    case PasswordStrength::poor:
        return 0.2;
    case PasswordStrength::medium:
        return 0.5;
    case PasswordStrength::good:
        return 0.75;
    case PasswordStrength::excellent:
        return 1.0;
    }
    return 0.0;
}

PasswordStrengthIndicator::PasswordStrengthIndicator(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(tr("Password strength"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0); // the bar is painted above the line
    column->setSpacing(8);
    m_line = styledLabel(QString(), TextStyle::Footnote, QColor(), std::nullopt, this);
    column->addWidget(m_line);
    auto* rules = new QVBoxLayout;
    rules->setSpacing(4);
    for (const char* rule : {"5 characters minimum", "one number", "one uppercase character"}) {
        QLabel* label = styledLabel(tr(rule), TextStyle::Footnote, QColor(), std::nullopt, this);
        m_rules.append(label);
        m_met.append(false);
        rules->addWidget(label);
    }
    column->addLayout(rules);
    // Needs the line and the rule labels to exist. An empty password fails each rule, so the
    // indicator starts with three crosses.
    showRating(QString(), PasswordStrength::poor);
}

// The strength comes from the caller and is not checked against the password; only the three rules
// are worked out here. "Abc12" meets them all, while "abc1" has a digit but is too short and has
// no capital.
void PasswordStrengthIndicator::showRating(const QString& password, PasswordStrength strength)
{
    m_strength = strength;
    bool digit = false;
    bool upper = false;
    for (const QChar c : password) {
        digit = digit || c.isDigit();
        upper = upper || c.isUpper();
    }
    // The order must match the rule texts here and in the constructor, since all are paired by
    // index. The length counts UTF-16 units, so a character outside the basic plane, such as an
    // emoji, counts as two.
    m_met = {password.size() >= 5, digit, upper};
    // The raw strength colour is meant for the bar; as text it goes through readable first.
    Theme::colorText(m_line, [strength] { return Theme::readable(strengthColor(strength)); });
    m_line->setText(LocalizedText("Password strength: %1", {strengthLabel(strength)}).toString());
    static const char* const texts[] = {"5 characters minimum", "one number", "one uppercase character"};
    for (int i = 0; i < m_rules.size(); ++i) {
        QLabel* label = m_rules[i];
        Theme::colorText(label, m_met[i] ? &Theme::greenText : &Theme::redText);
        label->setText((m_met[i] ? QStringLiteral("✓ ") : QStringLiteral("✗ ")) + tr(texts[i]));
    }
    update();
}

QString PasswordStrengthIndicator::strengthText() const
{
    return m_line->text();
}

// The texts as shown, with the leading tick or cross.
QStringList PasswordStrengthIndicator::rules() const
{
    QStringList texts;
    for (const QLabel* label : m_rules)
        texts << label->text();
    return texts;
}

void PasswordStrengthIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The bar takes the top 4 of the 12 that the layout's margin keeps free, which leaves 8 above
    // the line of text.
    const QRectF bar(0, 0, width(), 4);
    painter.setBrush(Theme::customBorder());
    painter.drawRoundedRect(bar, 2, 2);
    painter.setBrush(strengthColor(m_strength));
    // Drawn over the full-width track, so the unfilled rest stays visible in the border colour.
    painter.drawRoundedRect(QRectF(0, 0, width() * strengthFill(m_strength), 4), 2, 2);
}
