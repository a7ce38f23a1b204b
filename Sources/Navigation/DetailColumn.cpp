/*
 * Shows one page at a time for the selected panel and floats the sidebar toggle over it. A change
 * of selectedPage goes through showPage, a change of the project list can fill in a missing
 * project or leave a deleted one, and sidebar or full-screen changes place the toggle again.
 * m_pageKey names the page on show, so choosing the same content again keeps the existing widget
 * and whatever it holds. Project pages take a further step through projectPage, which puts the
 * project's state in the store before handing the view a store scoped to it.
 */
#include "Navigation/DetailColumn.h"

#include "Components/Base/WindowShortcuts.h"
#include "Components/Buttons/VelIconButton.h"
#include "Data/LocalStore/Projects/ProjectDatabase.h"
#include "Projects/ProjectFeature/ProjectView.h"
#include "Style/Assets/Assets.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"
#include "Today/TodayView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
const arch::Animation kQuickSpring = arch::Animation::spring(150);
const QKeySequence kToggleSidebar(Qt::CTRL | Qt::Key_S);

// The text is fixed to plain format, so characters that look like markup appear as typed. Without
// a color function the label keeps its default colour.
QWidget* textPage(const QString& text, QWidget* parent, QColor (*color)() = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(16, 16, 16, 16);
    if (color)
        Theme::colorText(label, color);
    return label;
}
} // namespace

// The dependency values current at construction are kept for pages built later. The toggle has to
// be made before the first showPage, which ends by raising it.
DetailColumn::DetailColumn(arch::Store<DetailColumnFeature> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_dependencies(arch::DependencyValues::current())
{
    setMinimumWidth(minimumColumnWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The toggle is a child of the column but stays out of the layout, so it can lie over the
    // page. placeOverlay therefore has to size and position it by hand.
    m_toggle = new VelIconButton(Qt::AlignTop | Qt::AlignLeft, IconButtonStyle::iconOnly,
                                 tr("You can hide or show the sidebar based on your preference."), false,
                                 std::optional<QPixmap>(Assets::pixmap(QStringLiteral("sidebar"), QSize(16, 16))),
                                 tr("Toggle sidebar"), std::nullopt,
                                 [this] { m_store.send(DetailColumnFeature::ShowSidebarButtonTapped{}, kQuickSpring); },
                                 this);
    m_toggle->setAccessibleName(tr("Toggle sidebar"));
    // One action for the window however many toggles it holds.
    WindowShortcuts::bind(m_toggle, kToggleSidebar);

    showPage(m_store.state().selectedPage.value());
    m_store.onChange(this, [](const DetailColumnFeature::State& s) { return s.selectedPage.value(); },
                     [this](const Panel& page) {
                         showPage(page);
                         // Sent after showPage, so for a listed project projectState already
                         // belongs to it, and the fetched answer replaces just the project inside
                         // that state.
                         if (page.kind() == Panel::Kind::project)
                             m_store.send(DetailColumnFeature::UpdateProject{page.projectID()});
                     });
    m_store.onChange(this, [](const DetailColumnFeature::State& s) { return s.allProjects.value(); },
                     [this](const arch::IdentifiedArray<Project>& projects) {
                         // Only a project panel depends on the list here; the fixed panels such as
                         // inbox are built from their ids alone.
                         const Panel page = m_store.state().selectedPage.value();
                         if (page.kind() != Panel::Kind::project)
                             return;
                         // A project that was missing may have arrived.
                         if (m_pageKey == QStringLiteral("missing")) {
                             // Once the project is listed, its key changes from "missing" to
                             // "project:" plus its id, and showPage swaps the text for the real
                             // page.
                             showPage(page);
                             return;
                         }
                         // The project shown was deleted: its page has nothing left to show.
                         if (m_pageKey == QStringLiteral("project:") + page.projectID()
                             && !ProjectDatabase::isBuiltIn(page.projectID()) && !projects.contains(page.projectID()))
                             m_store.state().selectedPage.set(Panel::today());
                     });
    // The pair serves only to detect a change; placeOverlay reads both values from the store
    // again. Visibility depends on the first and the inset on the second.
    m_store.observe(this,
                    [](const DetailColumnFeature::State& s) { return std::pair(s.showSidebar.value(), s.isAppInFullScreen); },
                    [this](const std::pair<bool, bool>&) { placeOverlay(); });
    setAccessibleName(tr("Detail column"));
}

void DetailColumn::showPage(const Panel& page)
{
    // Makes the column's stored dependencies current until this method returns, because a later
    // page change can arrive when other values, or none, are in scope.
    const arch::DependencyScope scope(m_dependencies);
    QString key;
    QWidget* next = nullptr;
    const auto& s = m_store.state();
    switch (page.kind()) {
    case Panel::Kind::project: {
        // byId hands out a pointer, so the list is held in a local that outlives the projectPage
        // calls below.
        const arch::IdentifiedArray<Project> projects = s.allProjects.value();
        if (ProjectDatabase::isBuiltIn(page.projectID())) {
            // The built-in lists exist whether or not the store has been loaded.
            key = QStringLiteral("project:") + page.projectID();
            if (key == m_pageKey)
                return;
            const Project* listed = projects.byId(page.projectID());
            // The listed project wins when there is one, as it may carry stored values; otherwise
            // one is made from the id.
            next = projectPage(listed ? *listed : Project::fromBaseProjectID(page.projectID()));
        } else if (const Project* project = projects.byId(page.projectID())) {
            key = QStringLiteral("project:") + project->id;
            if (key == m_pageKey)
                return;
            next = projectPage(*project);
        } else {
            // One key stands for every project not found, whatever its id. The allProjects
            // observer in the constructor looks for this exact text.
            key = QStringLiteral("missing");
            next = textPage(tr("Project not found"), this, &Theme::redText);
        }
        break;
    }
    case Panel::Kind::inbox:
    case Panel::Kind::completed:
    case Panel::Kind::recentlyDeleted: {
        const QString id = page.kind() == Panel::Kind::inbox       ? Project::inboxID
                           : page.kind() == Panel::Kind::completed ? Project::completedID
                                                                   : Project::deletedID;
        // Same key form as a project panel, so going from the inbox panel to a project panel with
        // Project::inboxID keeps the page.
        key = QStringLiteral("project:") + id;
        if (key == m_pageKey)
            return;
        next = projectPage(Project::fromBaseProjectID(id));
        break;
    }
    case Panel::Kind::today:
        key = QStringLiteral("today");
        if (key == m_pageKey)
            return;
        // The view reads and changes todayState inside this store, and its actions come back
        // wrapped as TodayAction.
        next = new TodayView(m_store.scope<TodayFeature>(&DetailColumnFeature::State::todayState,
                                                         arch::caseOf<DetailColumnFeature::Action,
                                                                      DetailColumnFeature::TodayAction>()),
                             this);
        break;
    case Panel::Kind::planner:
        key = QStringLiteral("planner");
        if (key == m_pageKey)
            return;
        next = new PlannerView(m_store.scope<PlannerFeature>(&DetailColumnFeature::State::plannerState,
                                                             arch::caseOf<DetailColumnFeature::Action,
                                                                          DetailColumnFeature::PlannerAction>()),
                               this);
        break;
    case Panel::Kind::profile:
        key = QStringLiteral("profile");
        next = textPage(tr("profile view"), this);
        break;
    case Panel::Kind::allProjects:
        key = QStringLiteral("dashes");
        next = textPage(tr("-----"), this);
        break;
    }
    if (key == m_pageKey && m_page)
        return;
    if (m_page) {
        layout()->removeWidget(m_page);
        // Hidden at once: until it goes, its controls would still take Tab and paint under the new page.
        m_page->hide();
        // The page change may have started in one of the old page's own handlers, so the widget is
        // destroyed only once control is back in the event loop.
        m_page->deleteLater();
    }
    m_page = next;
    // Page and key change together; the early returns above and the deletion check in the
    // constructor rely on the key describing m_page.
    m_pageKey = key;
    layout()->addWidget(m_page);
    // A newly made child widget is stacked above its older siblings and would cover the toggle.
    m_toggle->raise();
}

QWidget* DetailColumn::projectPage(const Project& project)
{
    using D = DetailColumnFeature;
    // The page runs on the root store's project state, so every holder of
    // the root sees the page's state; a state of another project is replaced.
    const auto& current = m_store.state().projectState;
    // A state already held for this project is kept, so coming back to it doesn't reset the page.
    // The send comes before the getter is used below, which needs the matching state in place.
    if (!current || current->id != project.id)
        m_store.send(D::UpdateProjectState{ProjectFeature::State(project)});
    const QString id = project.id;
    using Core = arch::ScopedStoreCore<ProjectFeature::State, ProjectFeature::Action, D::State, D::Action>;
    // Gives null as soon as the root holds another project. An old page waiting for deletion thus
    // can't read the next project's state as its own.
    Core::Getter getter = [id](const D::State& s) -> const ProjectFeature::State* {
        return s.projectState && s.projectState->id == id ? &*s.projectState : nullptr;
    };
    const ProjectFeature::State* now = getter(m_store.state());
    // Normally the state sent above is found; if the root holds no match, the core still starts
    // from a fresh state of this project.
    const ProjectFeature::State initial = now ? *now : ProjectFeature::State(project);
    // The embed half of the case path wraps the page's actions as ProjectAction, which the root
    // reducer passes to ProjectFeature.
    auto core = std::make_shared<Core>(m_store.core(), std::move(getter), arch::caseOf<D::Action, D::ProjectAction>().embed,
                                       initial);
    arch::Store<ProjectFeature> scoped(
        std::shared_ptr<arch::StoreCore<ProjectFeature::State, ProjectFeature::Action>>(std::move(core)));
    return new ProjectView(scoped, this);
}

QPoint DetailColumn::toggleInset() const
{
    const bool fullScreen = m_store.state().isAppInFullScreen;
    return QPoint(fullScreen ? 16 : 76, fullScreen ? 12 : 7);
}

void DetailColumn::placeOverlay()
{
    m_toggle->setVisible(!m_store.state().showSidebar.value());
    // No layout gives the toggle a size, so it takes its preferred one here.
    m_toggle->adjustSize();
    m_toggle->move(toggleInset());
    m_toggle->raise();
}

// Runs at each show, including one after a hide, and so asks for a badge update every time.
void DetailColumn::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_store.send(DetailColumnFeature::OnAppear{});
}

void DetailColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlay();
}
