/*
 * Lays out the sidebar's column (toggle, page buttons, the user's projects, and a foot with the
 * new-features card or the settings bar) and floats the resize handle, the creation popup and the
 * drag preview above it. Hovers, drags and most clicks become store actions; page buttons set the
 * shared page directly, and the settings button calls the owner's callback. State changes return
 * through one observer to refresh, which sets margins and visibility and then calls placeOverlays.
 * The overlays belong to no layout, so placeOverlays also runs on every resize.
 */
#include "Navigation/Sidebar/SidebarView.h"

#include "Components/Base/Divider.h"
#include "Components/Base/WindowShortcuts.h"
#include "Components/Buttons/VelIconButton.h"
#include "Components/Popover/PopoverFocus.h"
#include "Navigation/Sidebar/SidebarButton.h"
#include "Navigation/Sidebar/SidebarNewFeaturesCardView.h"
#include "Navigation/Sidebar/SidebarUserProjects.h"
#include "Style/Assets/Assets.h"
#include "Style/Theme/Theme.h"
#include "Today/NewFeaturesCard/NewFeaturesUserData.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const arch::Animation kQuickSpring = arch::Animation::spring(150);
const arch::Animation kListSpring = arch::Animation::spring(500);
constexpr int kPadding = 16; // the default padding

// The dragged area or project under the pointer: an accent tile, no text.
class DragPreview : public QWidget {
public:
    explicit DragPreview(QWidget* parent) : QWidget(parent)
    {
        // The tile sits right under the pointer and would otherwise receive the mouse events meant
        // for the widgets below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A tile of 200 by 32 with a margin of 16 on each side, which leaves room for the shadow.
        setFixedSize(200 + 32, 32 + 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 13));
        // The shadow reaches 4 beyond the tile on the left and right, 2 above and 6 below, so it
        // seems to fall downwards.
        p.drawRoundedRect(QRectF(12, 14, 208, 40), 12, 12);
        // Set after the shadow is drawn, so it thins only the tile.
        p.setOpacity(0.75);
        p.setBrush(Theme::customAccent());
        p.drawRoundedRect(QRectF(16, 16, 200, 32), 8, 8);
    }
};

// The trailing edge a drag resizes the sidebar by; shown while hovered.
class ResizeHandle : public QWidget {
public:
    ResizeHandle(arch::Store<SidebarFeature> store, QWidget* parent) : QWidget(parent), m_store(std::move(store))
    {
        setCursor(Qt::SplitHCursor);
        setFixedWidth(12);
        setAccessibleName(QObject::tr("Resize sidebar"));
        m_store.observe(static_cast<QObject*>(this), std::function<void()>([this] { update(); }));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_store.state().showResizeHandle ? 0.25 : 0.001);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::customGray());
        // The bar fills the right half of the 12 wide widget, so the area to grab is twice as wide
        // as what is seen. It keeps 64 free at the top and bottom: at a height of 700 it is 572
        // long, and below 128 its length stays at zero.
        p.drawRoundedRect(QRectF(width() - 6, 64, 6, std::max(0, height() - 128)), 3, 3);
    }
    void enterEvent(QEnterEvent*) override
    {
        m_store.send(SidebarFeature::ResizeHandleHovered{true}, kListSpring);
    }
    void leaveEvent(QEvent*) override { m_store.send(SidebarFeature::ResizeHandleHovered{false}, kListSpring); }
    // The base class is not called and the event stays accepted, so a press on the handle does not
    // travel up to the sidebar and count as a tap on its background.
    void mousePressEvent(QMouseEvent* event) override
    {
        // Global coordinates, because the handle moves along with the sidebar's edge during the
        // drag and a local position would shift under the pointer.
        m_start = event->globalPosition().x();
        m_dragging = false;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_start)
            return;
        const double translation = event->globalPosition().x() - *m_start;
        // The threshold holds only until the drag has begun. From a press at 300, a move to 308
        // sends nothing, 312 sends 12, and going back to 304 then sends 4, so the width can return
        // close to where it started.
        if (!m_dragging && std::abs(translation) < 10)
            return; // the drag starts after 10 points
        m_dragging = true;
        m_store.send(SidebarFeature::SidebarResized{float(translation)});
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        // A plain click, or a move that stayed under the threshold, ends without an action.
        if (m_start && m_dragging)
            m_store.send(SidebarFeature::PerformSidebarResize{});
        m_start.reset();
        m_dragging = false;
    }

private:
    arch::Store<SidebarFeature> m_store;
    std::optional<double> m_start;
    bool m_dragging = false;
};

// The creation popup's dark card.
class PopupCard : public QFrame {
public:
    explicit PopupCard(QWidget* parent) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::customGray(), 1));
        p.setBrush(Theme::colorFromHex(QStringLiteral("262626")));
        // Moved in by half a pixel so that the 1 wide outline lies within the widget and is not
        // cut at its edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

bool Sidebar::showsNewFeaturesCard(const QString& runningVersion, const QString& lastSeen)
{
    // Any difference counts, not just a newer version: running "1.4.2" with "1.4.1" recorded shows
    // the card, and so does the reverse. An unknown running version shows it whatever was
    // recorded.
    return runningVersion.isEmpty() || runningVersion != lastSeen;
}

Sidebar::Sidebar(arch::Store<SidebarFeature> store, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_openSettings(std::move(openSettings))
{
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The margins of this row depend on the state and are set in refresh.
    m_toggleRow = new QWidget(this);
    auto* toggleLayout = new QHBoxLayout(m_toggleRow);
    m_toggle = new VelIconButton(Qt::AlignTop, IconButtonStyle::iconOnly,
                                 tr("You can hide or show the sidebar based on your preference."), false,
                                 std::optional<QPixmap>(Assets::pixmap(QStringLiteral("sidebar.fill"), QSize(16, 16))),
                                 tr("Toggle sidebar"), std::nullopt,
                                 [this] { m_store.send(SidebarFeature::ShowSidebarButtonTapped{}, kQuickSpring); },
                                 m_toggleRow);
    m_toggle->setAccessibleName(tr("Toggle sidebar"));
    WindowShortcuts::bind(m_toggle, QKeySequence(Qt::CTRL | Qt::Key_S));
    toggleLayout->addWidget(m_toggle, 0, Qt::AlignLeft | Qt::AlignTop);
    toggleLayout->addStretch(1);
    column->addWidget(m_toggleRow);

    // Buttons arrive without a parent; the holder takes ownership and adds 8 at each side, which
    // the column itself does not have. m_pageButtons keeps them in their order from top to bottom.
    auto addPageButton = [&](SidebarButton* button) {
        auto* holder = new QWidget(this);
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(8, 0, 8, 0);
        button->setParent(holder);
        layout->addWidget(button);
        column->addWidget(holder);
        m_pageButtons.append(button);
    };
    addPageButton(new SidebarButton(Panel::today(), [] { SharedKey::selectedPage().set(Panel::today()); }));
    addPageButton(new SidebarButton(Panel::planner(), [] { SharedKey::selectedPage().set(Panel::planner()); }));
    for (const QString& id : {Project::inboxID, Project::completedID, Project::deletedID}) {
        const Project project = Project::fromBaseProjectID(id);
        // The id is captured by value, since the loop's reference is gone by the time of a click.
        addPageButton(new SidebarButton(project, [id] { SharedKey::selectedPage().set(Panel::project(id)); }));
    }

    m_userProjects = new SidebarUserProjects(m_store, this);
    // The only stretching entry in the column: it takes the spare height and thereby keeps the
    // foot at the bottom.
    column->addWidget(m_userProjects, 1);
    column->addWidget(new Divider(Qt::Horizontal, 1.0, this));

    m_foot = new QWidget(this);
    auto* foot = new QVBoxLayout(m_foot);
    foot->setContentsMargins(0, 0, 0, 0);
    // Carries the margins around the card. refresh hides this holder and not just the card, or the
    // margins would leave an empty strip.
    auto* cardHolder = new QWidget(m_foot);
    auto* cardLayout = new QVBoxLayout(cardHolder);
    cardLayout->setContentsMargins(8, 8, 8, kPadding);
    // The card goes away only when refresh finds the running version recorded in userInfo; the
    // click itself hides nothing.
    m_card = new SidebarNewFeaturesCardView(
        [this] { m_store.send(SidebarFeature::NewFeaturesCloseButtonTapped{}, kListSpring); }, false, cardHolder);
    cardLayout->addWidget(m_card);
    foot->addWidget(cardHolder);
    m_settingsBar = new QWidget(m_foot);
    auto* bar = new QHBoxLayout(m_settingsBar);
    bar->setContentsMargins(12, 8, 12, 8);
    bar->setSpacing(8);
    m_settingsButton = new VelIconButton(Qt::AlignBottom | Qt::AlignLeft, IconButtonStyle::iconOnly, std::nullopt, false,
                                         std::optional<QString>(QStringLiteral("gearshape.fill")), tr("Open settings"),
                                         std::nullopt, [this] {
                                             if (m_openSettings)
                                                 m_openSettings();
                                         }, m_settingsBar);
    m_settingsButton->setAccessibleName(tr("Open settings"));
    // Ctrl+, is the main window's own action: a second binding would make the key ambiguous.
    bar->addWidget(m_settingsButton);
    bar->addStretch(1);
    foot->addWidget(m_settingsBar);
    column->addWidget(m_foot);

    // Children of the sidebar that are left out of the column, so that they can lie over it;
    // placeOverlays gives them their position.
    m_preview = new DragPreview(this);
    m_handle = new ResizeHandle(m_store, this);
    m_popup = new PopupCard(this);
    auto* popup = new QVBoxLayout(m_popup);
    popup->setContentsMargins(8, 8, 8, 8);
    popup->setSpacing(0);
    // The button sees just its own part of the state, and what it sends reaches the sidebar's
    // reducer wrapped in CreateProjectButtonAction. The area button below is wired in the same way
    // with its own pair.
    popup->addWidget(new SidebarSelectionButton(
        m_store.scope<SelectionButtonFeature>(&SidebarFeature::State::newProjectSelectionButtonState,
                                              arch::caseOf<SidebarFeature::Action, SidebarFeature::CreateProjectButtonAction>()),
        m_popup));
    popup->addWidget(new SidebarSelectionButton(
        m_store.scope<SelectionButtonFeature>(&SidebarFeature::State::newAreaSelectionButtonState,
                                              arch::caseOf<SidebarFeature::Action, SidebarFeature::CreateAreaButtonAction>()),
        m_popup));
    m_popup->setAccessibleName(tr("New Project or Area"));
    m_popup->hide();
    // The second callback sends the same action as a press on the sidebar itself, so both are
    // handled in one place.
    new PopoverFocus(m_popup, [this] { return m_userProjects->plusButton(); },
                     [this] { m_store.send(SidebarFeature::BackgroundTapped{}, kQuickSpring); });

    // Brings the widgets in line with the present state before changes are observed.
    refresh();
    m_store.observe(this,
                    [](const SidebarFeature::State& s) {
                        // Holds exactly the values that refresh and the functions it calls read. A
                        // further state field used there must be added here too, or its changes
                        // will not reach the widgets.
                        return std::make_tuple(s.showSidebar.value(), s.isAppInFullScreen, s.showCreationSelectionPopup,
                                               s.userInfo.value().updateNotification, s.draggedAreas.value(),
                                               s.draggedProjects.value(), s.dragPosition.value());
                    },
                    [this](const auto&) { refresh(); });
    setAccessibleName(tr("Sidebar"));
}

QPoint Sidebar::toggleInset() const
{
    const auto& s = m_store.state();
    // In a window with the sidebar shown this gives (76, 7); in full screen with it hidden, (16,
    // 4).
    return QPoint(s.isAppInFullScreen ? 16 : 76, s.showSidebar.value() ? 7 : 4);
}

bool Sidebar::showsDragPreview() const
{
    // Reads the explicit flag, so the answer does not depend on the sidebar being on screen.
    return !m_preview->isHidden();
}

void Sidebar::refresh()
{
    const auto& s = m_store.state();
    const QPoint inset = toggleInset();
    m_toggleRow->layout()->setContentsMargins(inset.x(), inset.y(), 8, 8);
    m_toggle->setVisible(true);
    // Card and settings bar take turns in the foot: exactly one of them is switched on.
    const bool card = showsNewFeaturesCard(runningAppVersion(), s.userInfo.value().updateNotification);
    m_card->parentWidget()->setVisible(card);
    m_settingsBar->setVisible(!card);
    m_popup->setVisible(s.showCreationSelectionPopup);
    const bool dragging = !s.draggedAreas.value().isEmpty() || !s.draggedProjects.value().isEmpty();
    // Must come before placeOverlays, which leaves a hidden preview where it is.
    m_preview->setVisible(dragging);
    placeOverlays();
}

void Sidebar::placeOverlays()
{
    // Each overlay is raised in turn, so the popup ends up above the handle and the preview above
    // both. In a sidebar 240 wide the handle starts at 228.
    m_handle->setGeometry(width() - m_handle->width(), 0, m_handle->width(), height());
    m_handle->raise();
    // Leaves 8 at each side: 224 in a sidebar 240 wide. Under a width of 136 the popup stays at
    // 120 and no longer keeps its right margin.
    const int popupWidth = std::max(120, width() - 16);
    m_popup->setFixedWidth(popupWidth);
    // The descriptions wrap at this width: a size hint taken at another width would cut them off.
    m_popup->setFixedHeight(m_popup->layout()->totalHeightForWidth(popupWidth));
    m_popup->move(8, 260);
    m_popup->raise();
    if (!m_preview->isHidden()) {
        // The drag position is in screen coordinates. Half the preview's size is taken off, 116
        // and 32, so that the tile is centred on the pointer.
        const QPoint at = mapFromGlobal(m_store.state().dragPosition.value().toPoint());
        m_preview->move(at - QPoint(m_preview->width() / 2, m_preview->height() / 2));
        m_preview->raise();
    }
}

void Sidebar::enterEvent(QEnterEvent* event)
{
    m_store.send(SidebarFeature::HoveredSidebarPeek{true}, kQuickSpring);
    QWidget::enterEvent(event);
}

void Sidebar::leaveEvent(QEvent* event)
{
    m_store.send(SidebarFeature::HoveredSidebarPeek{false}, kQuickSpring);
    QWidget::leaveEvent(event);
}

void Sidebar::mousePressEvent(QMouseEvent* event)
{
    // Also reached by presses that a child leaves unhandled, as Qt passes those on to the parent
    // widget.
    m_store.send(SidebarFeature::BackgroundTapped{}, kQuickSpring);
    QWidget::mousePressEvent(event);
}

void Sidebar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Sent each time the sidebar is shown, not just the first time, so its handling has to bear
    // repetition.
    m_store.send(SidebarFeature::OnAppear{});
}

void Sidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The column follows the new size through its layout, while the overlays have to be placed
    // again by hand.
    placeOverlays();
}
