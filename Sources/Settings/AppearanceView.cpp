/*
 * Builds the Appearance page and keeps its controls in step with two sources: the store, for the
 * text size and the app icon, and FontManager, for the typography. User input leaves as actions
 * sent to the store; the controls are then brought up to date by the observers and the FontManager
 * signal connected at the end of the constructor. renderMarks() refreshes both groups of buttons
 * and matches each button to its choice by index, so m_designButtons must follow the order of
 * designs() and m_iconButtons that of AppIcons::all().
 */
#include "Settings/AppearanceView.h"

#include "Components/Controls/TickedSlider.h"
#include "Settings/SettingsWidgets.h"
#include "Style/Theme/Theme.h"

#include "Style/Assets/Assets.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using settings::CardButton;

QList<FontDesign> AppearanceView::designs()
{
    return {FontDesign::Default, FontDesign::Serif, FontDesign::Rounded, FontDesign::Monospaced};
}

namespace {

QString designTitle(FontDesign design)
{
    switch (design) {
    case FontDesign::Default: return AppearanceView::tr("Default");
    case FontDesign::Serif: return AppearanceView::tr("Serif");
    case FontDesign::Rounded: return AppearanceView::tr("Rounded");
    case FontDesign::Monospaced: return AppearanceView::tr("Monospaced");
    }
    return QString();
}

QString iconTitle(AppIcon icon)
{
    switch (icon) {
    case AppIcon::standard: return AppearanceView::tr("Default");
    case AppIcon::cat: return AppearanceView::tr("Cat");
    case AppIcon::dog: return AppearanceView::tr("Dog");
    }
    return QString();
}

// One icon of the choice: the icon over its name, on a rounded card that is
// outlined in the accent colour while the icon is the chosen one.
class IconChoiceButton : public QAbstractButton {
public:
    static constexpr int iconSize = 64;

    // The mark is passed as a function, not a flag: paintEvent asks it anew on each paint, so
    // update() is enough to show a change of choice.
    IconChoiceButton(AppIcon icon, std::function<bool()> marked, QWidget* parent)
        : QAbstractButton(parent), m_icon(icon), m_marked(std::move(marked))
    {
        setText(iconTitle(icon));
        setAccessibleName(AppearanceView::tr("%1 app icon").arg(iconTitle(icon)));
        // One of the three is the app's icon: a screen reader hears which as the checked one.
        setCheckable(true);
        // Exclusive among siblings: the three buttons must keep one common parent, or more than
        // one could be checked at once.
        setAutoExclusive(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(112, 116);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown())
            p.setOpacity(0.8);
        const bool marked = m_marked();
        // The inset of 1.5 leaves room for half the widest outline, 2.5 / 2 = 1.25, which would
        // otherwise be cut off at the widget's edge.
        const QRectF card = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        QPainterPath path;
        path.addRoundedRect(card, 12, 12);
        p.fillPath(path, Theme::customSecondaryBackground());
        p.setPen(QPen(marked ? Theme::customAccent() : Theme::customBorder(), marked ? 2.5 : 0.5));
        p.drawPath(path);
        const QRect iconRect((width() - iconSize) / 2, 12, iconSize, iconSize);
        Assets::render(p, AppIcons::assetName(m_icon), iconRect);
        p.setFont(customFont(TextStyle::Footnote, QFont::Medium));
        p.setPen(marked ? Theme::customAccent() : Theme::neutral());
        // The icon ends at row 75, since QRect::bottom() is top + height - 1, so the name starts
        // at 81 and has 116 - 75 - 12 = 29 pixels of height, which leaves 6 free below.
        p.drawText(QRect(0, iconRect.bottom() + 6, width(), height() - iconRect.bottom() - 12),
                   Qt::AlignHCenter | Qt::AlignTop, text());
        // Drawn inside the card's outline, so focus and choice can be seen at once.
        if (hasFocus()) {
            p.setPen(QPen(Theme::customAccent(), 1, Qt::DotLine));
            p.drawRoundedRect(card.adjusted(3, 3, -3, -3), 10, 10);
        }
    }

private:
    AppIcon m_icon;
    std::function<bool()> m_marked;
};

bool isMarked(FontDesign design)
{
    return FontManager::shared().fontDesign() == design;
}

} // namespace

AppearanceView::AppearanceView(arch::Store<AppearanceFeature> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store))
{
    setAccessibleName(tr("Appearance"));
    setWindowTitle(tr("Appearance"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Filled in by scrollPage with the layout that the sections below are added to.
    QVBoxLayout* page = nullptr;
    outer->addWidget(settings::scrollPage(this, page));
    page->setSpacing(16);
    page->setContentsMargins(0, 0, 0, settings::kPadding);

    const auto heading = [&](const QString& text) {
        QLabel* label = settings::textLabel(text, TextStyle::Callout, QFont::DemiBold, &Theme::customGray, this);
        label->setContentsMargins(settings::kPadding, settings::kPadding, settings::kPadding, 0);
        page->addWidget(label);
        return label;
    };
    m_textSizeHeading = heading(tr("Text Size"));

    m_slider = new TickedSlider(m_store.state().fontSizeFactor.value(), AppearanceFeature::minimumFactor,
                                AppearanceFeature::maximumFactor, AppearanceFeature::numberOfTickMarks,
                                AppearanceFeature::tickLabels(), [this](double value) {
                                    // Sending only a real change stops the echo when the store's
                                    // observer below moves the slider to a value the store already
                                    // holds.
                                    if (value != m_store.state().fontSizeFactor.value())
                                        m_store.send(AppearanceFeature::setFontSizeFactor(value));
                                },
                                this);
    m_slider->setAccessibleName(tr("Text Size"));
    m_slider->slider()->setAccessibleName(tr("Text Size")); // the control a screen reader lands on
    auto* sliderRow = new QVBoxLayout;
    sliderRow->setContentsMargins(settings::kPadding, 0, settings::kPadding, 0);
    sliderRow->addWidget(m_slider);
    page->addLayout(sliderRow);

    heading(tr("Typography"));
    auto* block = new QVBoxLayout;
    block->setSpacing(8);
    block->setContentsMargins(settings::kPadding, 0, settings::kPadding, 0);
    auto* choices = new QVBoxLayout;
    choices->setSpacing(16);
    for (FontDesign design : designs()) {
        // The colours are functions that ask isMarked(), so one button serves both looks and
        // renderMarks() only has to repaint it.
        CardButton::Line line{designTitle(design), TextStyle::Body, QFont::Medium,
                              [design] { return isMarked(design) ? QColor(Qt::white) : Theme::neutral(); }, design,
                              false};
        auto* button = new CardButton({line}, 14, this);
        button->setFill([design] { return isMarked(design) ? Theme::customAccent() : Theme::customSecondaryBackground(); });
        connect(button, &QAbstractButton::clicked, this, [this, design] {
            m_store.send(AppearanceFeature::FontDesignButtonTapped{design}, arch::Animation::spring(150));
        });
        choices->addWidget(button);
        m_designButtons << button;
    }
    block->addLayout(choices);
    block->addWidget(settings::platformLabel(tr("You can select a preferred style for the app titles"), true,
                                             &Theme::customGray, this));
    page->addLayout(block);

    heading(tr("App Icon"));
    auto* icons = new QHBoxLayout;
    icons->setSpacing(16);
    icons->setContentsMargins(settings::kPadding, 0, settings::kPadding, 0);
    for (AppIcon icon : AppIcons::all()) {
        auto* button = new IconChoiceButton(icon, [this, icon] { return markedIcon() == icon; }, this);
        connect(button, &QAbstractButton::clicked, this, [this, icon] {
            m_store.send(AppearanceFeature::AppIconButtonTapped{icon}, arch::Animation::spring(150));
        });
        icons->addWidget(button);
        m_iconButtons << button;
    }
    icons->addStretch(1);
    page->addLayout(icons);
    page->addStretch(1);

    m_store.observe(this, [](const AppearanceFeature::State& s) { return s.fontSizeFactor.value(); },
                    [this](const double& factor) {
                        // A change that came from the slider itself is already shown, so the
                        // slider is not set again while the user drags it.
                        if (m_slider->value() != factor)
                            m_slider->setValue(factor);
                    });
    m_store.observe(this, [](const AppearanceFeature::State& s) { return s.appIcon.value(); },
                    [this](const QString&) { renderMarks(); });
    // The chosen design is not part of the store's state, so its changes are reported by
    // FontManager instead. This also covers a change made elsewhere than on this page.
    connect(&FontManager::shared(), &FontManager::changed, this, [this] { renderMarks(); });
    renderMarks();
}

AppIcon AppearanceView::markedIcon() const
{
    // Goes through fromStoredName, so a stored text that names no icon marks the standard one.
    return AppIcons::fromStoredName(m_store.state().appIcon.value());
}

FontDesign AppearanceView::markedDesign() const
{
    return FontManager::shared().fontDesign();
}

void AppearanceView::renderMarks()
{
    for (CardButton* button : std::as_const(m_designButtons)) {
        const FontDesign design = designs().value(int(m_designButtons.indexOf(button)));
        // On screen the mark is a matter of colour, so the description says it to a screen reader.
        button->setAccessibleDescription(isMarked(design) ? tr("Selected") : QString());
        button->update();
    }
    for (qsizetype i = 0; i < m_iconButtons.size(); ++i) {
        const bool marked = AppIcons::all().value(i) == markedIcon();
        m_iconButtons[i]->setAccessibleDescription(marked ? tr("Selected") : QString());
        // Only the marked button is set: the checked button of an exclusive group cannot be
        // unchecked directly, and checking another one unchecks it. setChecked() emits no clicked
        // signal, so no action is sent from here.
        if (marked)
            m_iconButtons[i]->setChecked(true);
        m_iconButtons[i]->update();
    }
}
