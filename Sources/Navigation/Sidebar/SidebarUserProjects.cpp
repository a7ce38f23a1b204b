/*
 * Shows the user's areas as a scrolling column of rows under a header with a plus button, or a
 * hint when there is nothing to list. A change of areas or projects runs rebuild, which sorts the
 * areas, reuses rows by area id and drops those no longer listed. renameNewArea runs both when the
 * editor flag changes and at the end of a rebuild, because flag and row may arrive in either
 * order. New rows cause layout requests, which the event filter gathers into one later orderFocus
 * call.
 */
#include "Navigation/Sidebar/SidebarUserProjects.h"

#include "Arch/BuiltinDependencies.h"
#include "Components/Base/TabOrder.h"
#include "Models/AreaSorting.h"
#include "Navigation/Sidebar/SidebarAreaButtonView.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const arch::Animation kQuickSpring = arch::Animation::spring(150);

// The plus button: the symbol on a rounded tile while hovered.
class PlusButton : public QAbstractButton {
public:
    PlusButton(arch::Store<SidebarFeature> store, QWidget* parent) : QAbstractButton(parent), m_store(std::move(store))
    {
        setAttribute(Qt::WA_Hover);
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(tr("New Project or Area"));
        connect(this, &QAbstractButton::clicked, this, [this] {
            m_store.send(SidebarFeature::AddProjectButtonTapped{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                         kQuickSpring);
        });
        // The hover look takes a round trip: the enter event sends an action, and the repaint that
        // follows the store's change reads the flag back.
        m_store.observe(static_cast<QObject*>(this), std::function<void()>([this] { update(); }));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_store.state().highlightNewProjectButton) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::withOpacity(Theme::neutral(), 0.15));
            p.drawRoundedRect(QRectF(rect()), 5, 5);
        }
        // The 16 by 16 symbol sits in the middle of the 32 by 32 button, with 8 left on each side.
        SymbolIcons::paint(p, QRectF(8, 8, 16, 16), QStringLiteral("plus"), palette().color(QPalette::WindowText), 14);
    }
    void enterEvent(QEnterEvent* event) override
    {
        m_store.send(SidebarFeature::AddProjectButtonHovered{true}, kQuickSpring);
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        m_store.send(SidebarFeature::AddProjectButtonHovered{false}, kQuickSpring);
        QAbstractButton::leaveEvent(event);
    }

private:
    arch::Store<SidebarFeature> m_store;
};

} // namespace

// m_dependencies is captured in the initializer list because rebuild, called from the body, may
// already open a scope on it.
SidebarUserProjects::SidebarUserProjects(arch::Store<SidebarFeature> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_dependencies(arch::derivedDependencies({}))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 8, 8, 0);
    auto* title = new QLabel(tr("Your Projects"), this);
    title->setTextFormat(Qt::PlainText);
    title->setContentsMargins(8, 8, 8, 8);
    applyCustomFont(title, TextStyle::Headline, QFont::Medium);
    header->addWidget(title);
    header->addStretch(1);
    m_plus = new PlusButton(m_store, this);
    header->addWidget(m_plus);
    layout->addLayout(header);

    m_hint = new QLabel(tr("You have no projects or areas. Click on \"+\" to create one."), this);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setWordWrap(true);
    m_hint->setContentsMargins(18, 8, 8, 0);
    applyCustomFont(m_hint, TextStyle::Footnote);
    Theme::colorText(m_hint, &Theme::customGray);
    m_hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_hint, 1);

    m_scroll = new QScrollArea(this);
    m_scroll->setAccessibleName(tr("Projects and areas")); // a Tab stop of its own
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the viewport's width, which goes with the horizontal scroll bar being
    // switched off below.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(8, 0, 8, 16);
    m_rows->setSpacing(0);
    // The stretch stays last: rows are inserted by index in front of it, so with two rows at 0 and
    // 1 it moves to 2. It keeps a short list at the top instead of spreading it over the height.
    m_rows->addStretch(1);
    // The scroll area takes ownership of the list, which was made without a parent.
    m_scroll->setWidget(m_list);
    layout->addWidget(m_scroll, 1);
    // A row added or removed anywhere in the list asks its layout again.
    m_list->installEventFilter(this);

    // Fills the list from the present state before the observers are set. The widget is not
    // visible yet, so no rename can open from this call.
    rebuild();
    // A new area is made with an empty title: its row opens its title field, as "Rename" does.
    m_store.observe(this, [](const SidebarFeature::State& s) { return s.showAreaEditorSheet; },
                    [this](const bool&) { renameNewArea(); });
    // Projects are watched although rebuild makes no rows from them: the first project must
    // replace the hint with the list even when no area has changed.
    m_store.observe(this,
                    [](const SidebarFeature::State& s) { return std::make_pair(s.allAreas.value(), s.allProjects.value()); },
                    [this](const auto&) { rebuild(); });
    setAccessibleName(tr("Your Projects"));
}

void SidebarUserProjects::renameNewArea()
{
    // When no row matches, the flag is left as it is, so the rebuild that adds the row gets
    // another try.
    const auto& s = m_store.state();
    // The window may hold a second list (the sidebar's peek): the shown one takes the rename.
    if (!s.showAreaEditorSheet || !s.areaEditorState || !isVisible())
        return;
    for (SidebarAreaButtonView* row : std::as_const(m_areaRows)) {
        if (row->store().state().area.id != s.areaEditorState->id)
            continue;
        // The request is answered before the title field opens, so that a later rebuild does not
        // start the same rename again.
        m_store.send(SidebarFeature::UpdateAreaEditorVisibility{false});
        row->rename();
        // The new row may lie outside the visible part of the list.
        m_scroll->ensureWidgetVisible(row);
        return;
    }
}

bool SidebarUserProjects::eventFilter(QObject* watched, QEvent* event)
{
    // Several rows changing at once can post several requests; the pending flag lets only the
    // first one queue a call. The event itself is passed on, since the list's layout still needs
    // it.
    if (watched == m_list && event->type() == QEvent::LayoutRequest && !m_focusOrderPending) {
        m_focusOrderPending = true;
        // Queued so that it runs after the current event, when rows still being added or moved are
        // in place.
        QMetaObject::invokeMethod(this, &SidebarUserProjects::orderFocus, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void SidebarUserProjects::orderFocus()
{
    // Cleared first, so that a request arriving from here on queues a new run instead of being
    // lost.
    m_focusOrderPending = false;
    // The sort below reads positions, which are out of date until a pending layout has been
    // applied.
    if (QLayout* layout = m_list->layout())
        layout->activate();
    QList<QWidget*> controls;
    // Visibility is judged relative to the list: controls hidden within a row are left out, yet
    // the order also comes out right while the whole sidebar is hidden.
    for (QWidget* control : m_list->findChildren<QWidget*>())
        if ((control->focusPolicy() & Qt::TabFocus) && control->isVisibleTo(m_list))
            controls.append(control);
    const auto at = [this](const QWidget* control) { return control->mapTo(m_list, QPoint(0, 0)); };
    // Top edge first, then left edge: a control at x 40, y 10 comes before one at x 8, y 12.
    // Controls at the same point keep the order in which they were found.
    std::stable_sort(controls.begin(), controls.end(), [&](const QWidget* a, const QWidget* b) {
        const QPoint pa = at(a), pb = at(b);
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    TabOrder::chainAfter(m_scroll, controls);
}

bool SidebarUserProjects::showsList() const
{
    // Asks for the explicit hidden flag, so the answer is also right before the window is shown.
    return !m_scroll->isHidden();
}

QStringList SidebarUserProjects::areaOrder() const
{
    // Read from the sorted areas of the last rebuild, so it contains "noArea" when that is among
    // them.
    QStringList ids;
    for (const Area& area : m_shown)
        ids.append(area.id);
    return ids;
}

QList<SidebarAreaButtonView*> SidebarUserProjects::areaRows() const
{
    return m_areaRows;
}

void SidebarUserProjects::rebuild()
{
    const auto& s = m_store.state();
    const arch::IdentifiedArray<Area> areas = s.allAreas.value();
    // "noArea" does not count as the user's own: alone and without projects it leaves the hint
    // showing, while a single project is enough for the list.
    bool hasUserArea = false;
    for (const Area& area : areas)
        hasUserArea = hasUserArea || area.id != QLatin1String("noArea");
    const bool list = hasUserArea || !s.allProjects.value().isEmpty();
    m_scroll->setVisible(list);
    m_hint->setVisible(!list);

    QList<Area> sorted = areas.toList();
    sortAreasByIndex(sorted);
    // Visibility is already set above, because a change of projects can flip it while the areas
    // stay equal. The comparison covers order and values, so a moved or edited area passes on to
    // the update below.
    if (sorted == m_shown)
        return;
    m_shown = sorted;
    // A row stays for as long as its area is listed, so an open rename, menu or question on it
    // survives a change elsewhere; it takes its area's new value. Removed rows are deleted later:
    // the store work that changed the areas may have finished within a row's own event (its drop).
    QHash<QString, SidebarAreaButtonView*> kept;
    // Rows leave the layout but remain children of the list; the loop below puts them back in
    // their new order.
    for (SidebarAreaButtonView* row : std::as_const(m_areaRows)) {
        m_rows->removeWidget(row);
        kept.insert(row->store().state().area.id, row);
    }
    m_areaRows.clear();
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        // Taking a row out of the hash leaves exactly the unlisted ones behind. With rows A, B, C
        // and new areas C, A, D, the rows of C and A are reused, D gets a new one and B remains to
        // be deleted.
        SidebarAreaButtonView* row = kept.take(sorted[i].id);
        if (row)
            row->setArea(sorted[i]);
        else {
            // A row made later, from a change, works in the list's own dependencies.
            const arch::DependencyScope scope(m_dependencies);
            row = new SidebarAreaButtonView(sorted[i], m_list);
        }
        m_rows->insertWidget(int(i), row);
        m_areaRows.append(row);
    }
    for (SidebarAreaButtonView* row : std::as_const(kept)) {
        // Hidden at once, since the deletion waits for the event loop and the row has already lost
        // its place in the layout.
        row->hide();
        row->deleteLater();
    }
    // The row of an area just created may exist only from here on.
    renameNewArea();
}
