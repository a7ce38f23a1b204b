#include "Settings/AppearanceView.h"

#include "Components/Controls/TickedSlider.h"
#include "Settings/SettingsWidgets.h"
#include "Style/Theme/Theme.h"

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
    QVBoxLayout* page = nullptr;
    outer->addWidget(settings::scrollPage(this, page));
    page->setSpacing(16);
    page->setContentsMargins(0, 0, 0, settings::kPadding);

    const auto heading = [&](const QString& text) {
        QLabel* label = settings::textLabel(text, TextStyle::Callout, QFont::DemiBold, Theme::customGray(), this);
        label->setContentsMargins(settings::kPadding, settings::kPadding, settings::kPadding, 0);
        page->addWidget(label);
        return label;
    };
    m_textSizeHeading = heading(tr("Text Size"));

    m_slider = new TickedSlider(m_store.state().fontSizeFactor.value(), AppearanceFeature::minimumFactor,
                                AppearanceFeature::maximumFactor, AppearanceFeature::numberOfTickMarks,
                                AppearanceFeature::tickLabels(), [this](double value) {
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
                                             Theme::customGray(), this));
    page->addLayout(block);
    page->addStretch(1);

    m_store.observe(this, [](const AppearanceFeature::State& s) { return s.fontSizeFactor.value(); },
                    [this](const double& factor) {
                        if (m_slider->value() != factor)
                            m_slider->setValue(factor);
                    });
    connect(&FontManager::shared(), &FontManager::changed, this, [this] { renderMarks(); });
    renderMarks();
}

FontDesign AppearanceView::markedDesign() const
{
    return FontManager::shared().fontDesign();
}

void AppearanceView::renderMarks()
{
    for (CardButton* button : std::as_const(m_designButtons)) {
        const FontDesign design = designs().value(int(m_designButtons.indexOf(button)));
        button->setAccessibleDescription(isMarked(design) ? tr("Selected") : QString());
        button->update();
    }
}
