/*
 * Lays out one scrolling page of three sections, each with a heading, a row and a footnote, and
 * wires the rows to their data. The two switches send a binding action to the store when clicked
 * and are set again from the store's state. The reset button goes round the store: it writes the
 * shared tutorial flag directly and is enabled only while that flag is false.
 */
#include "Settings/GeneralSettings/GeneralSettingsView.h"

#include "Components/Base/Paint.h"
#include "Components/Controls/CheckBox.h"
#include "Models/SharedKeys.h"
#include "Settings/SettingsWidgets.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using settings::CardButton;

namespace {

// The symbol, the title, a spacer and the switch, on the card fill.
QCheckBox* switchRow(QWidget* owner, QVBoxLayout* into, const QString& symbol, const QString& title)
{
    auto* row = new settings::CardRow(owner);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(settings::kPadding, 14, settings::kPadding, 14);
    layout->setSpacing(8);
    auto* icon = new QLabel(row);
    const QFont font = customFont(TextStyle::Body, QFont::Medium);
    const double size = Paint::symbolSize(font);
    icon->setPixmap(SymbolIcons::pixmap(symbol, Theme::customGray(), size, owner->devicePixelRatioF()));
    // Rounding up keeps a fractional size from being clipped: 16.2 gives a box of 17 by 17.
    icon->setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    layout->addWidget(icon);
    layout->addWidget(settings::textLabel(title, TextStyle::Body, std::nullopt, QColor(), row));
    layout->addStretch(1);
    auto* toggle = new CheckBox(row);
    toggle->setAccessibleName(title);
    layout->addWidget(toggle);
    into->addWidget(row);
    return toggle;
}

// Returns the inner layout, so that the caller adds its row and footnote below the heading with a
// spacing of 6, while the heading keeps 16 from them. Only the first section asks for topPadding;
// the later ones get their distance from the page's own spacing.
QVBoxLayout* section(QVBoxLayout* page, QWidget* owner, const QString& heading, TextStyle style,
                     std::optional<QFont::Weight> weight, bool topPadding)
{
    auto* stack = new QVBoxLayout;
    stack->setSpacing(16);
    QLabel* label = settings::textLabel(heading, style, weight, Theme::customGray(), owner);
    label->setContentsMargins(settings::kPadding, topPadding ? settings::kPadding : 0, settings::kPadding, 0);
    stack->addWidget(label);
    auto* content = new QVBoxLayout;
    content->setSpacing(6);
    content->setContentsMargins(settings::kPadding, 0, settings::kPadding, 0);
    stack->addLayout(content);
    page->addLayout(stack);
    return content;
}

void description(QVBoxLayout* content, QWidget* owner, const QString& text)
{
    QLabel* label = settings::textLabel(text, TextStyle::Footnote, std::nullopt, Theme::customGray(), owner);
    // Without wrapping, the label would need the width of its whole text on one line.
    label->setWordWrap(true);
    content->addWidget(label);
}

} // namespace

GeneralSettingsView::GeneralSettingsView(arch::Store<GeneralSettingsFeature> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_showTutorial(SharedKey::showTutorial())
{
    setAccessibleName(tr("General"));
    setWindowTitle(tr("General"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* page = nullptr;
    // scrollPage() sets page, which is null until then, so this call must come before page is
    // used.
    outer->addWidget(settings::scrollPage(this, page));
    page->setSpacing(32);
    page->setContentsMargins(0, 0, 0, settings::kPadding);

    QVBoxLayout* summary = section(page, this, tr("Day Summary"), TextStyle::Headline, std::nullopt, true);
    m_daySummary = switchRow(this, summary, QStringLiteral("book.pages.fill"), tr("Show day summaries"));
    description(summary, this, tr("Choose if you want day summaries to be displayed on the home screen."));

    QVBoxLayout* pets = section(page, this, tr("Pets"), TextStyle::Callout, QFont::DemiBold, false);
    m_pet = switchRow(this, pets, QStringLiteral("pawprint.fill"), tr("Show Pet"));
    description(pets, this, tr("Choose if pets are displayed throughout the app or not."));

    QVBoxLayout* guide = section(page, this, tr("Starter Guide"), TextStyle::Callout, QFont::DemiBold, false);
    m_reset = new CardButton({CardButton::Line{tr("Reset starter guide"), TextStyle::Body, std::nullopt,
                                               [] { return Theme::customAccent(); }}},
                             14, this);
    guide->addWidget(m_reset);
    description(guide, this, tr("Show the starter guide tutorial again."));
    page->addStretch(1);

    // clicked comes from a press by the user and not from setChecked(), so the observers below can
    // set the switches without sending a new action.
    connect(m_daySummary, &QCheckBox::clicked, this,
            [this](bool on) { m_store.send(GeneralSettingsFeature::setShowDaySummary(on)); });
    connect(m_pet, &QCheckBox::clicked, this, [this](bool on) { m_store.send(GeneralSettingsFeature::setShowPet(on)); });
    connect(m_reset, &QAbstractButton::clicked, this, [this] { m_showTutorial.set(true); });

    m_store.observe(this, [](const GeneralSettingsFeature::State& s) { return s.showDaySummary.value(); },
                    [this](const bool& on) { m_daySummary->setChecked(on); });
    m_store.observe(this, [](const GeneralSettingsFeature::State& s) { return s.showPet.value(); },
                    [this](const bool& on) { m_pet->setChecked(on); });
    // The first state is set by hand and the observer follows later changes. A press sets the flag
    // to true, which disables the button until the flag turns false again.
    m_reset->setEnabled(!m_showTutorial.value());
    m_showTutorial.observe(this, [this](const bool& shown) { m_reset->setEnabled(!shown); });
}
