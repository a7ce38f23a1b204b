/*
 * Builds the planner page and keeps it in step with its store. The constructor makes the lasting
 * widgets once, registers observers on slices of the state, then calls the render methods once by
 * hand. From then on clicks only send actions; when the state changes, an observer calls the
 * render method for that part, which reads the store again. The grid, calendar list and editor
 * come and go with the state, so they sit in QPointers and are tested before use. The lists and
 * the editor belong to no layout: placeOverlays sets their geometry whenever one appears or the
 * page is resized.
 */
#include "Planner/PlannerView.h"
#include "Components/Popover/PopoverFocus.h"
#include "Components/Base/OverlayScroll.h"
#include "Components/Base/SteadyScrollBar.h"
#include "Components/Base/TabOrder.h"

#include "Models/SharedKeys.h"
#include "Models/TaskListOrder.h"

#include "Components/Buttons/PickerButton.h"
#include "Components/Buttons/VelIconButton.h"
#include "Components/DatePicker/DatePickerView.h"
#include "Components/Editor/EditorOverlay.h"
#include "Events/EventEditorView.h"
#include "Planner/CalendarSelection/CalendarSelectionView.h"
#include "Planner/PlannerDay/DayPageController.h"
#include "Components/Base/Divider.h"
#include "Planner/PlannerGeometry.h"
#include "Planner/PlannerWeek/PlannerWeekView.h"
#include "Style/Assets/Assets.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"
#include "Tasks/Editor/EditTaskView.h"
#include "Tasks/TaskListView.h"
#include "Tasks/TaskView.h"
#include "Utilities/DateHelpers.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
// Previous, Today and Next send without this animation, but if the selected date changes, its
// observer sends OnSelectedDateChange with it.
const arch::Animation kPlannerSpring = arch::Animation::spring(150);
using F = PlannerFeature;

QWidget* verticalDivider(QWidget* parent) { return new Divider(Qt::Vertical, 1.0, parent); }

// Whether the side panel lists the task for the day, as Today's list would: open, in the
// inbox or a project of a known area, without a time or repetition, starting or due that day.
bool isOfDay(const TaskDo& task, Date day, const arch::CalendarValue& calendar,
             const arch::IdentifiedArray<Area>& areas, const arch::IdentifiedArray<Project>& projects)
{
    // One of these is enough to leave the task out, even if its deadline falls on the day: a task
    // due that day whose start carries a time is not listed.
    if (task.done || task.deletionDate || task.startDateIncludesTime || task.recurrence)
        return false;
    if (task.projectID == Project::completedID || task.projectID == Project::deletedID)
        return false;
    // An inbox task needs no lookup. Any other must have its project in the array and that
    // project's area too, so a task still pointing at a removed project is not listed. This
    // dependence is why renderTasks filters afresh when areas or projects change.
    if (task.projectID != Project::inboxID) {
        const Project* project = projects.byId(task.projectID);
        if (!project || !areas.contains(project->areaID))
            return false;
    }
    // Only the two end days count, not the days between: a task starting on the 3rd and due on the
    // 5th is listed on the 3rd and the 5th, but not on the 4th.
    const bool starts = task.startDate && PlannerGeometry::sameDay(*task.startDate, day, calendar);
    const bool due = task.deadline && PlannerGeometry::sameDay(*task.deadline, day, calendar);
    return starts || due;
}

// By project, section and index, as the project pages list them (the order
// holds after the tasks are loaded again); ties in the order of all tasks.
void sortDayTasks(QList<TaskDo>& tasks, const arch::IdentifiedArray<TaskDo>& all, const TaskListOrder& order)
{
    // Positions are looked up once per task before sorting, so that the comparator reads a hash
    // instead of searching all tasks at every comparison.
    QHash<QString, qsizetype> position;
    for (const TaskDo& task : std::as_const(tasks))
        position.insert(task.id, all.indexOf(task.id));
    // The order is asked both ways round; if neither task comes first, the position among all
    // tasks decides. std::sort does not keep equal elements in their order, so ties need this
    // rule. renderTasks places single tasks by the same test, and the two must stay alike, or an
    // edit in place and a full filter would give different lists.
    std::sort(tasks.begin(), tasks.end(), [&](const TaskDo& a, const TaskDo& b) {
        if (order(a, b))
            return true;
        if (order(b, a))
            return false;
        return position.value(a.id) < position.value(b.id);
    });
}
} // namespace

// Dependencies, calendar and clock are taken here and kept, because the render methods run later
// from callbacks. Those that build children open m_dependencies as a scope again first. The store
// parameter is moved into m_store, so the body must use the member.
PlannerView::PlannerView(arch::Store<PlannerFeature> store, QWidget* parent)
    : QWidget(parent),
      m_store(std::move(store)),
      m_dependencies(arch::derivedDependencies({})),
      m_calendar(arch::dependency<arch::CalendarProvider>()),
      m_now(arch::dependency<arch::DateProvider>()),
      m_eventEditorEnvironment(EventEditorView::Environment::current())
{
    setAccessibleName(tr("Planner"));
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The planner column: toolbar, title, grid.
    m_column = new QWidget(this);
    m_column->setMinimumWidth(400);
    // The page watches the column from outside; eventFilter turns a click on its bare background
    // into BackgroundTapped.
    m_column->installEventFilter(this);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 12, 12, 0);
    toolbar->setSpacing(8);
    toolbar->addStretch(1);
    const Qt::Alignment topTrailing = Qt::AlignTop | Qt::AlignRight;
    // The button only asks for the list: renderPopups shows it once the state says so, and
    // renderLayout rewrites the button's text when the layout changes.
    m_layoutButton = new VelIconButton(topTrailing, IconButtonStyle::iconText, std::nullopt, false,
                                       std::optional<QString>(QStringLiteral("chevron.down")),
                                       rawValue(*m_store->plannerLayout), std::nullopt,
                                       [this] { m_store.send(F::SelectPlannerLayoutButtonTapped{}, kPlannerSpring); },
                                       m_column);
    m_layoutButton->setAccessibleName(tr("Layout"));
    const QPixmap calendarImage = Assets::pixmap(QStringLiteral("calendar"), QSize(16, 16), devicePixelRatioF());
    // Without a pixmap for the asset the button gets an icon name instead. The two branches are
    // otherwise alike, so a change to one belongs in the other as well.
    m_calendarsButton =
        calendarImage.isNull()
            ? new VelIconButton(topTrailing, IconButtonStyle::iconOnly, std::nullopt, false,
                                std::optional<QString>(QStringLiteral("calendar")), tr("Select Calendars"),
                                std::nullopt,
                                [this] { m_store.send(F::CalendarSelectionButtonTapped{}, kPlannerSpring); }, m_column)
            : new VelIconButton(topTrailing, IconButtonStyle::iconOnly, std::nullopt, false,
                                std::optional<QPixmap>(calendarImage), tr("Select Calendars"), std::nullopt,
                                [this] { m_store.send(F::CalendarSelectionButtonTapped{}, kPlannerSpring); }, m_column);
    m_calendarsButton->setAccessibleName(tr("Select Calendars"));
    m_previous = new VelIconButton(topTrailing, IconButtonStyle::iconOnly, std::nullopt, false,
                                   std::optional<QString>(QStringLiteral("chevron.backward")), tr("Go to previous"),
                                   QKeySequence(Qt::Key_Left), [this] { m_store.send(F::PreviousButtonTapped{}); },
                                   m_column);
    m_previous->setAccessibleName(tr("Go to previous"));
    m_today = new VelIconButton(topTrailing, IconButtonStyle::iconText, std::nullopt, false, std::optional<QString>(),
                                tr("Today"), std::nullopt, [this] { m_store.send(F::TodayButtonTapped{}); }, m_column);
    m_today->setAccessibleName(tr("Today"));
    m_next = new VelIconButton(topTrailing, IconButtonStyle::iconOnly, std::nullopt, false,
                               std::optional<QString>(QStringLiteral("chevron.forward")), tr("Go to next"),
                               QKeySequence(Qt::Key_Right), [this] { m_store.send(F::NextButtonTapped{}); }, m_column);
    m_next->setAccessibleName(tr("Go to next"));
    toolbar->addWidget(m_layoutButton);
    toolbar->addWidget(m_calendarsButton);
    auto* navigation = new QHBoxLayout;
    navigation->setSpacing(0);
    navigation->addWidget(m_previous);
    navigation->addWidget(m_today);
    navigation->addWidget(m_next);
    toolbar->addLayout(navigation);
    column->addLayout(toolbar);

    auto* title = new QHBoxLayout;
    title->setContentsMargins(16, 4, 12, 4);
    title->setSpacing(8);
    m_month = new QLabel(m_column);
    m_year = new QLabel(m_column);
    for (QLabel* label : {m_month, m_year})
        label->setTextFormat(Qt::PlainText);
    m_month->setFont(customFont(TextStyle::LargeTitle));
    m_year->setFont(customFont(TextStyle::LargeTitle, QFont::Normal));
    title->addWidget(m_month);
    title->addWidget(m_year);
    title->addStretch(1);
    column->addLayout(title);

    // The stack starts empty; renderLayout puts the day pager or the week board in it. The stretch
    // of 1 gives the grid all the height the toolbar and title leave.
    m_grids = new QStackedLayout;
    column->addLayout(m_grids, 1);
    root->addWidget(m_column, 1);
    root->addWidget(verticalDivider(this));

    // The side panel: the month picker and the day's tasks.
    auto* side = new QWidget(this);
    // The panel keeps this width, so extra window width goes to the column alone. With the
    // column's minimum of 400, the two need at least 648 pixels, plus the divider.
    side->setFixedWidth(248);
    side->setAccessibleName(tr("Day tasks"));
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 32, 0, 0);
    sideLayout->setSpacing(6);
    // The picker works on the planner's own store: it reads datePickerState from it, and its
    // actions come back wrapped as DatePickerAction.
    auto* picker = new DatePickerView(m_store.scope<DatePickerFeature>(&F::State::datePickerState,
                                                                       arch::caseOf<F::Action, F::DatePickerAction>()),
                                      232, false, side);
    sideLayout->addWidget(picker);
    sideLayout->addWidget(new Divider(Qt::Horizontal, 1.0, side));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 6, 12, 0);
    m_tasksHeader = new QLabel(side);
    m_tasksHeader->setTextFormat(Qt::PlainText);
    m_tasksHeader->setFont(customFont(TextStyle::Headline));
    header->addWidget(m_tasksHeader);
    header->addStretch(1);
    auto* newButton = new QPushButton(tr("New"), side);
    newButton->setFlat(true);
    newButton->setAccessibleName(tr("New"));
    newButton->setFont(customFont(TextStyle::Body, QFont::Medium));
    connect(newButton, &QPushButton::clicked, this, [this] { m_store.send(F::NewTaskButtonTapped{}, kPlannerSpring); });
    header->addWidget(newButton);
    // Must be set before paintTextColors, which styles both this button and the year label.
    m_newTask = newButton;
    paintTextColors();
    sideLayout->addLayout(header);
    auto* scroll = new QScrollArea(side);
    m_taskScroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_taskList = new QWidget;
    auto* taskColumn = new QVBoxLayout(m_taskList);
    taskColumn->setContentsMargins(0, 0, 0, 0);
    // The list is the day's own, as Today's: no day or time pill on its rows. It is one Tab
    // stop, walked with the arrows.
    m_taskRows = new TaskListView(true, false, TaskListView::storesWith(m_dependencies, true), m_taskList);
    m_taskRows->setAccessibleName(tr("Task list"));
    auto* inset = new QHBoxLayout;
    inset->setContentsMargins(4, 0, 4, 0);
    inset->addWidget(m_taskRows);
    taskColumn->addLayout(inset);
    // The content widget is stretched to fill the viewport, so this takes up the spare height and
    // keeps a short list at the top.
    taskColumn->addStretch(1);
    // The panel's colour shows through; a longer or shorter day paints only the place it
    // gains, not the rows it keeps.
    setSeeThroughWidget(scroll, m_taskList);
    m_taskList->setAttribute(Qt::WA_StaticContents);
    scroll->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, scroll));
    sideLayout->addWidget(scroll, 1);
    root->addWidget(side);

    // The layout list hangs at the top trailing corner of the planner area.
    m_layoutList = new QFrame(this);
    m_layoutList->setAccessibleName(tr("Layouts"));
    m_layoutList->setAutoFillBackground(true);
    m_layoutList->setProperty(kSchemeSurfaceProperty, true);
    auto* rows = new QVBoxLayout(m_layoutList);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(0);
    for (PlannerLayout layout : {PlannerLayout::day, PlannerLayout::week}) {
        auto* row = new PickerButton(VelButtonStyle::primary, std::nullopt, Theme::customGray(), rawValue(layout),
                                     std::nullopt, std::nullopt, *m_store->plannerLayout == layout,
                                     [this, layout] { m_store.send(F::UpdatePlannerLayout{layout}); }, m_layoutList);
        // renderLayout finds the selected row by comparing this name with the layout's raw value,
        // so it has to stay exactly that value; a translated name would match no layout.
        row->setAccessibleName(rawValue(layout));
        rows->addWidget(row);
        m_layoutRows << row;
    }
    m_layoutList->setFixedWidth(176);
    m_layoutList->hide();
    // From the keyboard as a popup: the focus goes in as it opens and back to its button as it
    // closes; Escape, a press elsewhere or the focus leaving closes it.
    new PopoverFocus(m_layoutList, [this]() -> QWidget* { return m_layoutButton; },
                     [this] { m_store.send(VEL_BINDING(F::State, showPlannerLayoutSelection, false), kPlannerSpring); });

    // These observers read the store again instead of using the value passed to them. In the date
    // observer the action goes first, so the title and tasks are drawn from whatever the store
    // holds after that send.
    m_store.onChange(this, [](const F::State& s) { return *s.plannerLayout; }, [this](PlannerLayout) { renderLayout(); });
    m_store.onChange(this, [](const F::State& s) { return *s.selectedDate; }, [this](Date) {
        m_store.send(F::OnSelectedDateChange{}, kPlannerSpring);
        renderTitle();
        renderTasks();
        // Only the day pager has to be told the date, and it exists only in the day layout. The
        // week board reads its state through a store scoped from this one.
        if (m_pager)
            m_pager->setCurrentDate(*m_store->selectedDate);
    });
    m_store.onChange(this, [](const F::State& s) { return *s.selectedEvents; },
                     [this](const QStringList&) { m_store.send(F::OnSelectedEventsChange{}); });
    // The times of the event the editor shows, as the shared events hold them.
    m_store.onChange(
        this,
        [](const F::State& s) -> std::optional<std::tuple<Date, Date, bool>> {
            // With no event editor open the slice is empty, so writes to shared events change
            // nothing here. With one open, a write that leaves this event's times alone gives an
            // equal tuple.
            if (!s.eventEditorState)
                return std::nullopt;
            return s.eventEditorState->storedTimes(s.allEvents.value());
        },
        [this](const auto&) { m_store.send(F::OnSelectedEventsChange{}); });
    m_store.onChange(this, [](const F::State& s) { return *s.selectedTasks; },
                     [this](const QStringList&) { m_store.send(F::OnSelectedTasksChange{}); });
    // Both flags form one slice, so renderPopups settles between the two lists in a single pass.
    m_store.onChange(this, [](const F::State& s) { return std::make_pair(s.showPlannerLayoutSelection, s.showCalendarSelection); },
                     [this](const auto&) { renderPopups(); });
    // Only the ids are compared, an absent editor counting as an empty one. Editing the open task
    // or event therefore does not call renderEditor; opening, closing or moving to another one
    // does.
    m_store.onChange(this,
                     [](const F::State& s) {
                         return std::make_pair(s.taskEditorState ? s.taskEditorState->id : QString(),
                                               s.eventEditorState ? s.eventEditorState->event.id : QString());
                     },
                     [this](const auto&) { renderEditor(); });
    // The side list reads the shared tasks, not the planner's state, so it needs this observer
    // beside those on the store. renderTasks leaves early when a write does not concern the day.
    SharedKey::allTasks().observe(this, [this](const auto&) { renderTasks(); });

    // Everything is drawn once from the state as it stands. OnAppear and UpdatePlanner are sent
    // last, when the observers are registered and the widgets exist, so that the changes they
    // bring have something to render into.
    renderLayout();
    renderTitle();
    renderTasks();
    renderPopups();
    renderEditor();
    m_store.send(F::OnAppear{});
    m_store.send(F::UpdatePlanner{});
}

bool PlannerView::eventFilter(QObject* watched, QEvent* event)
{
    // A filter sees the event before the editor does. The queued call runs after the editor has
    // dealt with its layout, so placeOverlays reads the new size hint. With this as context, the
    // call is dropped if the page is destroyed first.
    if (watched == m_editor && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, [this] { placeOverlays(); }, Qt::QueuedConnection);
    // A click on the column's own background (not on one of its controls).
    if (watched == m_column && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A label does not handle mouse events, so a click on the month or year travels up to the
        // column as well. childAt finds the label at that point, and the click does not count as
        // one on the background.
        if (mouse->button() == Qt::LeftButton && m_column->childAt(mouse->position().toPoint()) == nullptr)
            m_store.send(F::BackgroundTapped{}, kPlannerSpring);
    }
    return QWidget::eventFilter(watched, event);
}

DayPageController* PlannerView::dayPager() const { return m_pager; }
PlannerWeekView* PlannerView::weekBoard() const { return m_week; }

QString PlannerView::monthText() const { return m_month->text(); }
QString PlannerView::yearText() const { return m_year->text(); }
QString PlannerView::tasksHeaderText() const { return m_tasksHeader->text(); }

void PlannerView::paintTextColors()
{
    // A style sheet holds the colour as fixed text and does not follow the palette, so both sheets
    // are written again with the theme's present colours.
    m_year->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::customGray().name()));
    m_newTask->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(Theme::accentText().name()));
}

void PlannerView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change can arrive while the constructor is still running. m_newTask is set after
    // m_year, so once it is set both widgets exist.
    if (event->type() == QEvent::PaletteChange && m_newTask)
        paintTextColors();
}

QStringList PlannerView::taskTitles() const
{
    // In the order the list shows them.
    QStringList out;
    for (const TaskDo& task : m_taskRows->tasks())
        out << task.title;
    return out;
}

void PlannerView::followHeaderInTabOrder(QWidget* grid)
{
    // A grid made after the side panel would come after it: its Tab stops, in
    // their own order, go between the header and the side panel.
    QList<QWidget*> stops;
    // The focus chain is a ring, so the walk ends when it comes back to the grid. It also passes
    // widgets outside the grid, which isAncestorOf leaves out. The grid itself is never visited
    // here and is put in front below if it takes Tab.
    for (QWidget* w = grid->nextInFocusChain(); w != grid; w = w->nextInFocusChain())
        if (grid->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
            stops.append(w);
    if (grid->focusPolicy() & Qt::TabFocus)
        stops.prepend(grid);
    // m_next is the last button of the header, so the grid's stops follow directly after it.
    TabOrder::chainAfter(m_next, stops);
}

// Shows the grid for the stored layout and drops the other. The new grid is added and made current
// before the old one leaves, so the stack is not empty in between. The old grid's QPointer clears
// itself when the deletion runs.
void PlannerView::renderLayout()
{
    const arch::DependencyScope scope(m_dependencies);
    const PlannerLayout layout = *m_store->plannerLayout;
    m_layoutButton->setText(rawValue(layout));
    m_layoutButton->updateGeometry();
    for (int i = 0; i < m_layoutRows.size(); ++i)
        m_layoutRows[i]->setSelected(rawValue(layout) == m_layoutRows[i]->accessibleName());
    if (layout == PlannerLayout::day) {
        if (!m_pager) {
            m_pager = new DayPageController(*m_store->selectedDate);
            // A page turn goes through the store: the date observer then redraws the title and
            // tasks, and hands the same date back to the pager.
            m_pager->setOnDateChanged([this](Date date) {
                m_store.send(F::selectedDateBinding(date));
            });
            m_grids->addWidget(m_pager);
        }
        m_pager->setCurrentDate(*m_store->selectedDate);
        m_grids->setCurrentWidget(m_pager);
        followHeaderInTabOrder(m_pager);
        if (m_week) {
            m_grids->removeWidget(m_week);
            m_week->deleteLater();
        }
        return;
    }
    // Week, and a stored Month or Year layout, show the week board.
    if (!m_week) {
        m_week = new PlannerWeekView(m_store.scope<PlannerWeekFeature>(&F::State::plannerWeekState,
                                                                       arch::caseOf<F::Action, F::PlannerWeekAction>()));
        m_grids->addWidget(m_week);
    }
    m_grids->setCurrentWidget(m_week);
    followHeaderInTabOrder(m_week);
    if (m_pager) {
        m_grids->removeWidget(m_pager);
        m_pager->deleteLater();
    }
}

void PlannerView::renderTitle()
{
    const auto& calendar = m_calendar;
    // The date is read in the calendar's time zone, not the system's. An instant at 23:30 UTC on
    // 31 January is titled February when the calendar is an hour ahead of UTC.
    const QDateTime date = m_store->selectedDate->toQDateTime(calendar.timeZone);
    m_month->setText(calendar.locale.toString(date, QStringLiteral("MMMM")));
    m_year->setText(calendar.locale.toString(date, QStringLiteral("yyyy")));
    m_tasksHeader->setText(DateHelpers::relativeDayLabel(date, m_now().toQDateTime(calendar.timeZone)) + tr(" Tasks"));
    // The list is a Tab stop of its own: it is named as its heading.
    m_taskScroll->setAccessibleName(m_tasksHeader->text());
}

// Brings the day's list up to date by the cheapest of three ways: nothing written, a few writes
// applied to the kept list, or a full filter and sort. Between calls m_dayTasks->tasks must equal
// what the full way would give for the m_dayTasks->all kept beside it, since the next edit starts
// from that pair.
void PlannerView::renderTasks()
{
    const arch::DependencyScope scope(m_dependencies);
    const auto& calendar = m_calendar;
    const Date day = *m_store->selectedDate;
    const auto all = SharedKey::allTasks().value();
    const auto areas = SharedKey::allAreas().value();
    const auto projects = SharedKey::allProjects().value();
    const auto sections = SharedKey::allSections().value();
    std::optional<QList<TaskDo>> updated;
    bool edited = false;
    // The kept list can be reused only if the day and everything isOfDay and the order read are
    // unchanged. A renamed or moved project, for one, could alter the place or membership of tasks
    // that were not written.
    if (m_dayTasks && m_dayTasks->day == day && areas == m_dayTasks->areas && projects == m_dayTasks->projects
        && sections == m_dayTasks->sections) {
        // Storage shared with the kept copy means that no task was written since, so nothing needs
        // comparing.
        if (all.sharesStorageWith(m_dayTasks->all))
            return;
        // A few writes: only the written tasks can enter, leave or change in the list.
        if (const auto difference = all.differenceFrom(m_dayTasks->all, 32)) {
            // Writes of tasks the day lists neither before nor now leave the list as it is.
            const QList<TaskDo>& listed = m_dayTasks->tasks;
            // Both the old and the new state count. If the 4th is shown and a task's deadline
            // moves to the 9th, it is no longer of the day but is still listed, so the write
            // matters. A removed task is not found in all and is caught by the second test alone.
            auto touches = [&](const QString& id) {
                const TaskDo* now = all.byId(id);
                return (now && isOfDay(*now, day, calendar, areas, projects))
                       || std::any_of(listed.cbegin(), listed.cend(), [&](const TaskDo& task) { return task.id == id; });
            };
            bool touched = false;
            for (const auto* ids : {&difference->changed, &difference->added, &difference->moved, &difference->removed})
                touched = touched || std::any_of(ids->cbegin(), ids->cend(), touches);
            if (!touched) {
                // The kept tasks move on even though the list does not, or the next difference
                // would count these writes again.
                m_dayTasks->all = all;
                return;
            }
            // Edited in place: the column gives up its share, else the edit copies every task of
            // the day. The list is told the new tasks below.
            QList<TaskDo> tasks = std::exchange(m_dayTasks->tasks, {});
            // Tells the end of the method that m_dayTasks->tasks is now empty and cannot be
            // compared with. The outer listed refers to that emptied list and touches reads it, so
            // neither may be used from here on.
            edited = true;
            // These pointers lead into all, which stays alive and unchanged until the method
            // returns.
            QList<const TaskDo*> entering;
            auto apply = [&](const QString& id, bool inPlace) {
                const qsizetype at = [&] {
                    for (qsizetype i = 0; i < tasks.size(); ++i)
                        if (tasks.at(i).id == id)
                            return i;
                    return qsizetype(-1);
                }();
                const TaskDo* now = all.byId(id);
                const bool listed = now && isOfDay(*now, day, calendar, areas, projects);
                // A task keeps its place only if project, section and index are as before: a new
                // title is replaced where it stands, while an index going from 2 to 5 takes the
                // task out to be inserted again.
                if (at >= 0 && listed && inPlace && tasks.at(at).projectID == now->projectID
                    && tasks.at(at).sectionID == now->sectionID && tasks.at(at).index == now->index) {
                    tasks[at] = *now;
                    return;
                }
                if (at >= 0)
                    tasks.removeAt(at);
                if (listed)
                    entering.append(now);
            };
            // Only changed tasks may stay in place. An added or moved one can have a new position
            // among all tasks, which decides ties, so it is placed afresh; a removed one is taken
            // out and does not enter again.
            for (const QString& id : difference->changed)
                apply(id, true);
            for (const auto* ids : {&difference->added, &difference->moved, &difference->removed})
                for (const QString& id : *ids)
                    apply(id, false);
            // The others are in their sorted places still (the written ones are out): each
            // written task goes where the sort puts it.
            if (!entering.isEmpty()) {
                const TaskListOrder order(areas, projects, sections);
                for (const TaskDo* task : std::as_const(entering)) {
                    const qsizetype position = all.indexOf(task->id);
                    // Finds the first task that does not belong before this one, by the test of
                    // sortDayTasks. With indexes 1, 4 and 7 in one section, a task of index 5 goes
                    // in at position 2, before the 7. The search needs a sorted list, and each
                    // insertion keeps it sorted for the next.
                    const auto place = std::partition_point(tasks.cbegin(), tasks.cend(), [&](const TaskDo& other) {
                        if (order(other, *task))
                            return true;
                        if (order(*task, other))
                            return false;
                        return all.indexOf(other.id) < position;
                    });
                    tasks.insert(place - tasks.cbegin(), *task);
                }
            }
            updated = std::move(tasks);
        }
    }
    // Reached on the first call, for another day, after a change to areas, projects or sections,
    // or when no difference was given.
    if (!updated) {
        QList<TaskDo> tasks;
        for (const TaskDo& task : all)
            if (isOfDay(task, day, calendar, areas, projects))
                tasks.append(task);
        sortDayTasks(tasks, all, TaskListOrder(areas, projects, sections));
        updated = std::move(tasks);
    }
    // Compared before the next line replaces m_dayTasks. An equal result leaves the rows alone,
    // but the new snapshot is stored all the same.
    const bool same = !edited && m_dayTasks && m_dayTasks->tasks == *updated;
    m_dayTasks = DayTasks{day, all, areas, projects, sections, *updated};
    if (same)
        return;
    // Rows of unchanged tasks are kept; a changed task gets a new row.
    m_taskRows->setTasks(m_dayTasks->tasks);
}

QWidget* PlannerView::makeCalendarList()
{
    // This store is not scoped from the planner's; the page hears from the list only through the
    // closing callback below. That callback changes the state and leaves the hiding to
    // renderPopups.
    auto* list = new CalendarSelectionView(arch::Store<CalendarSelectionFeature>(), this);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Window, Theme::overlayBackground());
    list->setPalette(palette);
    list->setAutoFillBackground(true);
    new PopoverFocus(list, [this]() -> QWidget* { return m_calendarsButton; },
                     [this] { m_store.send(VEL_BINDING(F::State, showCalendarSelection, false), kPlannerSpring); });
    return list;
}

void PlannerView::renderPopups()
{
    const arch::DependencyScope scope(m_dependencies);
    // The layout list wins when both are asked for.
    const bool layouts = m_store->showPlannerLayoutSelection;
    const bool calendars = !layouts && m_store->showCalendarSelection;
    m_layoutList->setVisible(layouts);
    if (calendars && !m_calendarList)
        m_calendarList = makeCalendarList();
    // Unlike the layout list, which is only hidden, this one is deleted on closing and built when
    // it is wanted again.
    if (!calendars && m_calendarList) {
        m_calendarList->hide(); // first: the keyboard goes back to its button
        m_calendarList->deleteLater();
    }
    if (m_calendarList && calendars)
        m_calendarList->show();
    placeOverlays();
}

// Matches the editor to the state, the task editor winning if both are present. Going from one
// task to another keeps the view, going from one event to another builds a new one, and a view
// that is gone while its state remains is built again.
void PlannerView::renderEditor()
{
    const arch::DependencyScope scope(m_dependencies);
    EditorKind kind = EditorKind::none;
    QString id;
    if (m_store->taskEditorState) {
        kind = EditorKind::task;
        id = m_store->taskEditorState->id;
    } else if (m_store->eventEditorState) {
        kind = EditorKind::event;
        id = m_store->eventEditorState->event.id;
    }
    // An editor opening closes the lists over it.
    if (kind != EditorKind::none && (m_store->showPlannerLayoutSelection || m_store->showCalendarSelection)) {
        m_store.send(VEL_BINDING(F::State, showPlannerLayoutSelection, false));
        m_store.send(VEL_BINDING(F::State, showCalendarSelection, false));
    }
    // The task editor keeps its view while it moves to another task.
    if (kind == m_editorKind && (kind != EditorKind::event || id == m_editorID) && (m_editor || kind == EditorKind::none))
        return;
    if (m_editor) {
        m_editor->hide(); // gone at once: no Tab or focus reaches it while it waits to be deleted
        m_editor->deleteLater();
    }
    // Cleared now, as the old view lives on until the event loop deletes it, and the code below
    // must not place or show it.
    m_editor = nullptr;
    m_editorKind = kind;
    m_editorID = id;
    if (kind == EditorKind::task) {
        // The editor's state has no empty form, so its scope starts from the present one.
        using Core = arch::ScopedStoreCore<TaskEditorFeature::State, TaskEditorFeature::Action, F::State, F::Action>;
        // The getter gives null once the planner's task state is cleared, which can happen while
        // the old view still waits to be deleted. The last argument is the starting state; it is
        // present because kind is task only when the optional was filled.
        auto core = std::make_shared<Core>(
            m_store.core(),
            [](const F::State& s) -> const TaskEditorFeature::State* {
                return s.taskEditorState ? &*s.taskEditorState : nullptr;
            },
            [](TaskEditorFeature::Action a) -> F::Action { return F::TaskEditorAction{std::move(a)}; },
            *m_store->taskEditorState);
        arch::Store<TaskEditorFeature> child(
            std::shared_ptr<arch::StoreCore<TaskEditorFeature::State, TaskEditorFeature::Action>>(std::move(core)));
        auto* editor = new EditTaskView(child, this);
        connect(editor, &EditTaskView::closeRequested, this, [this] { m_store.send(F::BackgroundTapped{}, kPlannerSpring); });
        m_editor = editor;
    } else if (kind == EditorKind::event) {
        // If no scope can be made, m_editor stays null; the early return above then does not
        // apply, and the next call tries again.
        if (auto child = m_store.scopeIf<EventEditorFeature>(&F::State::eventEditorState,
                                                             arch::caseOf<F::Action, F::EventEditorAction>()))
            m_editor = new EventEditorView(*child, m_eventEditorEnvironment, this);
    }
    if (m_editor) {
        // A picker or side panel opening widens the editor: it is placed again.
        m_editor->installEventFilter(this);
        EditorOverlay::attach(this, m_editor, [this] { m_store.send(F::BackgroundTapped{}, kPlannerSpring); });
        m_editor->show();
    }
    placeOverlays();
}

void PlannerView::placeOverlays()
{
    const QRect area = m_column->geometry();
    if (m_layoutList->isVisible()) {
        m_layoutList->adjustSize();
        // Measured from the column's right edge, not the page's, so the list keeps clear of the
        // side panel. For a column at 0 and 800 wide, right() is 799 and the 176 wide list starts
        // at 799 - 32 - 176 = 591.
        m_layoutList->move(area.right() - 32 - m_layoutList->width(), area.top() + 48);
        m_layoutList->raise();
    }
    if (m_calendarList) {
        m_calendarList->adjustSize();
        // Comes after adjustSize, which would undo the limit: a list wanting 620 pixels gets 480,
        // one wanting 300 keeps 300.
        m_calendarList->resize(m_calendarList->width(), std::min(480, m_calendarList->sizeHint().height()));
        m_calendarList->move(area.right() - 16 - m_calendarList->width(), area.top() + 48);
        m_calendarList->raise();
    }
    if (m_editor) {
        // At least as wide as the side panel, but never wider than the page: a hint of 200 gives
        // 248, a hint of 420 gives 420, and on a page 400 wide that becomes 400. Raised last, the
        // editor lies over both lists.
        const int w = std::min(width(), std::max(248, m_editor->sizeHint().width()));
        m_editor->setGeometry(width() - w, 0, w, height());
        m_editor->raise();
    }
}

void PlannerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::customBackground());
}

void PlannerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Qt has already passed the new size to the page's layout when resizeEvent runs, so the column
    // geometry read here is up to date.
    placeOverlays();
}
