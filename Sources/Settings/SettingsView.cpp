/*
 * Builds the settings content: a fixed-width sidebar of painted buttons beside an area that holds
 * one page at a time. The selected title is the shared state: a click stores it through
 * setSelectedButton(), then showPage() marks the matching button, discards the old page and builds
 * the new one. Pages with state in the store get a scoped part of it, so that state outlives the
 * page widget; the others are built without a store.
 */
#include "Settings/SettingsView.h"

#include "Components/Base/Divider.h"
#include "Components/Base/Paint.h"
#include "Settings/AboutPageView.h"
#include "Settings/AppearanceView.h"
#include "Settings/ConnectionsSettingsView.h"
#include "Settings/DataAndSyncView.h"
#include "Settings/DebugPageView.h"
#include "Settings/GeneralSettings/GeneralSettingsView.h"
#include "Settings/ProfileCardView.h"
#include "Settings/ProfileView.h"
#include "Settings/SettingsWidgets.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SettingsSidebarButton::SettingsSidebarButton(QString title, QString icon, QString color, QWidget* parent)
    : ResizableButton(parent), m_title(std::move(title)), m_icon(std::move(icon)), m_color(std::move(color))
{
    // A title such as "Data & Sync" holds an ampersand, which Qt button text otherwise takes as
    // the mark of a shortcut letter.
    setLiteralButtonText(this, m_title);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // backgroundColor() depends on hovering, so a change of it needs a repaint.
    connect(this, &ResizableButton::hoverChanged, this, [this] { update(); });
}

void SettingsSidebarButton::setSelected(bool selected)
{
    // showPage() calls this on every button at each selection; the early return limits the repaint
    // to those whose state changed.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QColor SettingsSidebarButton::backgroundColor() const
{
    // Tested before hovering, so the selected entry keeps its stronger fill under the pointer.
    if (m_selected)
        return Theme::withOpacity(Theme::customGray(), 0.25);
    if (isHovering())
        return Theme::withOpacity(Theme::customGray(), 0.1);
    return Qt::transparent;
}

QColor SettingsSidebarButton::tileColor() const
{
    return Theme::colorFromHex(m_color);
}

QSize SettingsSidebarButton::sizeHint() const
{
    const QFont font = customFont(TextStyle::Body, QFont::Medium);
    // The 16 pixel symbol with 6 on each side gives the 28 pixel tile that paintLabel() draws;
    // change both together. With a text line of 20 the tile decides the height: 28 + 16 = 44.
    const double tile = 16 + 2 * 6;
    const double height = std::max(tile, Paint::lineHeight(font)) + 2 * 8;
    // paintLabel() uses two paddings and an 8 pixel gap between tile and title. The third padding
    // covers that gap and the fraction int() cuts off, as long as kPadding is at least 9.
    return QSize(int(tile + Paint::textWidth(font, m_title)) + 3 * settings::kPadding, int(std::ceil(height)));
}

void SettingsSidebarButton::paintLabel(QPainter& painter, const QRectF& rect)
{
    QPainterPath back;
    back.addRoundedRect(rect, 8, 8);
    painter.fillPath(back, backgroundColor());
    // Half of 28 is taken off the centre to place the tile in the middle: in a rect from 0 to 44
    // it spans 8 to 36.
    const QRectF tile(rect.left() + settings::kPadding, rect.center().y() - 14, 28, 28);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 8, 8);
    painter.fillPath(tilePath, tileColor());
    // An inset of 6 on each side leaves 28 - 12 = 16, the symbol size passed at the end.
    SymbolIcons::paint(painter, tile.adjusted(6, 6, -6, -6), m_icon, Qt::white, 16);
    const QFont font = customFont(TextStyle::Body, QFont::Medium);
    const double x = tile.right() + 8;
    Paint::text(painter, QRectF(x, rect.top(), rect.right() - x - settings::kPadding, rect.height()), m_title, font,
                palette().color(QPalette::WindowText));
}

QList<QStringList> SettingsView::defaultSidebarItems()
{
    // An entry is a list of strings, so its colour travels as hex text and tileColor() parses it
    // back.
    const auto hex = [](const QColor& color) { return Theme::toHexString(color); };
    return {
        {QStringLiteral("Profile"), QStringLiteral("person.crop.circle.fill"), hex(Theme::customAccent())},
        {QStringLiteral("General"), QStringLiteral("gearshape.fill"), hex(Theme::customYellow())},
        {QStringLiteral("Connections"), QStringLiteral("baseball.diamond.bases"), hex(settings::customOrange())},
        {QStringLiteral("Appearance"), QStringLiteral("swatchpalette.fill"), hex(settings::customPink())},
        {QStringLiteral("Data & Sync"), QStringLiteral("cloud.fill"), hex(settings::customOrange())},
        {QStringLiteral("About"), QStringLiteral("info.circle.fill"), hex(Theme::customGray())},
    };
}

SettingsView::SettingsView(arch::Store<SettingsFeature> store, QString selectedButton, QList<QStringList> sidebarItems,
                           QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_selectedButton(std::move(selectedButton))
{
    setAccessibleName(tr("Settings"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_sidebar = new QWidget(this);
    m_sidebar->setFixedWidth(sidebarWidth);
    m_sidebar->setAccessibleName(tr("Settings pages"));
    auto* column = new QVBoxLayout(m_sidebar);
    column->setContentsMargins(0, settings::kPadding, 0, 0);
    auto* entries = new QVBoxLayout;
    entries->setSpacing(0);
    entries->setContentsMargins(8, 0, 8, 0);
    // value() yields an empty string for a field that is absent, so a short entry doesn't stop the
    // loop.
    for (const QStringList& item : sidebarItems) {
        auto* button = new SettingsSidebarButton(item.value(0), item.value(1), item.value(2), m_sidebar);
        // The title is captured by value because the loop's item is gone by the time of a click.
        connect(button, &QAbstractButton::clicked, this, [this, title = item.value(0)] { setSelectedButton(title); });
        entries->addWidget(button);
        m_buttons << button;
    }
    column->addLayout(entries);
    column->addStretch(1);
    m_card = new ProfileCardView(m_sidebar);
    auto* cardRow = new QVBoxLayout;
    cardRow->setContentsMargins(8, 0, 8, 8);
    cardRow->addWidget(m_card);
    column->addLayout(cardRow);
    m_layout->addWidget(m_sidebar);

    m_layout->addWidget(new Divider(Qt::Vertical, 1.0, this));
    m_pageArea = new QWidget(this);
    m_pageLayout = new QVBoxLayout(m_pageArea);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_pageArea, 1);
    // Comes last, as it uses the buttons, the page area and its layout created above.
    showPage();
}

// Selecting the current title again isn't skipped: the page is rebuilt.
void SettingsView::setSelectedButton(const QString& title)
{
    m_selectedButton = title;
    showPage();
}

void SettingsView::showPage()
{
    for (SettingsSidebarButton* button : std::as_const(m_buttons))
        button->setSelected(button->title() == m_selectedButton);
    // deleteLater() waits for the event loop, so a page can be replaced from a handler still
    // running inside it. Until then it is hidden and out of the layout. The pointer is cleared
    // because a title that matches no page would otherwise leave it dangling.
    if (m_page) {
        m_pageLayout->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
        m_page = nullptr;
    }
    using S = SettingsFeature;
    const QString& s = m_selectedButton;
    // The titles are both visible labels and the keys compared here, so renaming or translating
    // one in defaultSidebarItems() alone would make its entry open no page. "Debug" is accepted
    // although the default sidebar doesn't list it.
    if (s == QStringLiteral("Profile"))
        m_page = new ProfileView(m_store.scope<ProfileFeature>(&S::State::profileState,
                                                               arch::caseOf<S::Action, S::ProfileAction>()),
                                 m_pageArea);
    else if (s == QStringLiteral("Connections"))
        m_page = new ConnectionsSettingsView(m_pageArea);
    else if (s == QStringLiteral("Appearance"))
        m_page = new AppearanceView(m_store.scope<AppearanceFeature>(&S::State::appearanceState,
                                                                     arch::caseOf<S::Action, S::AppearanceAction>()),
                                    m_pageArea);
    else if (s == QStringLiteral("General"))
        m_page = new GeneralSettingsView(
            m_store.scope<GeneralSettingsFeature>(&S::State::generalSettingsState,
                                                  arch::caseOf<S::Action, S::GeneralSettingsAction>()),
            m_pageArea);
    else if (s == QStringLiteral("Data & Sync"))
        m_page = new DataAndSyncView(m_pageArea);
    else if (s == QStringLiteral("Debug"))
        m_page = new DebugPageView(m_pageArea);
    else if (s == QStringLiteral("About"))
        m_page = new AboutPageView(false, m_pageArea);
    // A widget created under a parent that is already visible starts hidden, hence the explicit
    // show().
    if (m_page) {
        m_pageLayout->addWidget(m_page);
        m_page->show();
    }
}

void SettingsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::customSecondaryBackground());
}
