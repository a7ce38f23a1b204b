#include "Today/TodayTasks/DayTasksView.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"
#include "Models/SharedKeys.h"
#include "Style/Assets/Assets.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"
#include "Tasks/TaskListModel.h"
#include "Tasks/TaskListView.h"
#include "Today/ProjectTasksList/ProjectTasksListView.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The star above the empty state's text, tinted light grey.
class StarImage : public QWidget {
public:
    explicit StarImage(QWidget* parent) : QWidget(parent) { setFixedSize(80, 80); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(0.25);
        QPixmap star = Assets::pixmap(QStringLiteral("star.fill"), size(), devicePixelRatioF());
        QPainter tint(&star);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(star.rect(), Theme::customLightGray());
        tint.end();
        p.drawPixmap(rect(), star);
    }
};

QWidget* makeEmptyState(QWidget* parent)
{
    auto* empty = new QWidget(parent);
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(0, 60, 0, 0);
    column->setSpacing(24);
    column->addWidget(new StarImage(empty), 0, Qt::AlignHCenter);
    auto* text = new QLabel(QObject::tr("You have no more tasks\n assigned for today"), empty);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    applyCustomFont(text, TextStyle::Callout);
    Theme::colorText(text, &Theme::hintText);
    column->addWidget(text, 0, Qt::AlignHCenter);
    // One element for assistive technology.
    empty->setAccessibleName(QObject::tr("You have no tasks for today"));
    text->setAccessibleName(QObject::tr("You have no tasks for today"));
    return empty;
}

} // namespace

DayTasksView::DayTasksView(arch::Store<DayTasksFeature> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_now(arch::dependency<arch::DateProvider>()),
      m_zone(arch::dependency<arch::CalendarProvider>().timeZone)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 8, 0, 0);
    m_layout->setSpacing(4);
    m_empty = makeEmptyState(this);
    m_layout->addWidget(m_empty);
    m_layout->addStretch(1);
    // It paints nothing itself: grown or shrunk by a task that came or went, only the place it
    // gains or loses is painted, not the blocks it keeps.
    setAttribute(Qt::WA_StaticContents);
    regroup();
    m_store.onChange(this,
                     [](const DayTasksFeature::State& s) {
                         return std::make_tuple(s.allAreas.value(), s.allProjects.value(), s.allTasks.value(),
                                                s.selectedTodayDisplayOption.value(), s.date);
                     },
                     [this](const auto&) { regroup(); });
    setAccessibleName(tr("Tasks"));
}

bool DayTasksView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        m_chained.clear();
        chainLists();
    }
    // The inbox's colour is the scheme's: the groups take it again.
    if (event->type() == QEvent::PaletteChange)
        regroupAll();
    return QWidget::event(event);
}

bool DayTasksView::eventFilter(QObject* watched, QEvent* event)
{
    auto* list = qobject_cast<TaskListView*>(watched);
    if (!list)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn && m_tabList != list) {
        m_tabList = list;
        chainLists();
    }
    return QWidget::eventFilter(watched, event);
}

void DayTasksView::chainLists()
{
    const QList<ProjectTasksListView*> shown = blocks();
    const bool kept = std::any_of(shown.cbegin(), shown.cend(), [this](const ProjectTasksListView* block) {
        return block->taskList() == m_tabList && block->taskList()->model()->rowCount() > 0;
    });
    if (!kept)
        m_tabList = shown.isEmpty() ? nullptr : shown.first()->taskList();
    QList<TaskListView*> order;
    for (ProjectTasksListView* block : shown) {
        block->taskList()->setFocusPolicy(block->taskList() == m_tabList ? Qt::StrongFocus : Qt::ClickFocus);
        order.append(block->taskList());
    }
    if (order == m_chained)
        return;
    // Tab comes to the lists in the blocks' order right after the stop before the day's list,
    // also to those of blocks made later (a new widget joins the end of the window's chain).
    QWidget* previous = nullptr;
    for (QWidget* w = previousInFocusChain(); w != this && w != window() && !previous; w = w->previousInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && !isAncestorOf(w))
            previous = w;
    if (!previous)
        return; // not in a window yet
    for (TaskListView* list : std::as_const(order)) {
        QWidget::setTabOrder(previous, list);
        previous = list;
    }
    m_chained = order;
}

QList<TaskListView*> DayTasksView::lists() const
{
    QList<TaskListView*> lists;
    for (ProjectTasksListView* block : blocks())
        if (block)
            lists.append(block->taskList());
    return lists;
}

QList<ProjectTasksListView*> DayTasksView::blocks() const
{
    QList<ProjectTasksListView*> blocks;
    for (const auto& group : m_groups)
        blocks.append(m_blocks.value(group.id));
    return blocks;
}

bool DayTasksView::showsEmptyState() const
{
    return !m_empty->isHidden();
}

void DayTasksView::regroup()
{
    const DayTasksFeature::State& s = m_store.state();
    const DayTaskFilter filter{s.selectedTodayDisplayOption.value(), s.date, m_now(), m_zone};
    const auto areas = s.allAreas.value();
    const auto projects = s.allProjects.value();
    const auto tasks = s.allTasks.value();
    const auto sections = SharedKey::allSections().value();

    // A few tasks written under the same areas, projects, sections and filter (an edit, an
    // add, a check-off): only their groups change. Anything else groups the tasks afresh.
    std::optional<QStringList> touched;
    if (m_grouped && areas == m_grouped->areas && projects == m_grouped->projects
        && sections == m_grouped->sections && filter.selectsAs(m_grouped->filter)) {
        if (const auto difference = tasks.differenceFrom(m_grouped->tasks, kFewChanges))
            touched = regroupTasks(m_groups, m_grouped->tasks, tasks, *difference, filter, areas, projects, sections);
    }
    if (!touched)
        m_groups = groupDayTasks(areas, projects, tasks, filter, sections);
    m_grouped = Grouped{areas, projects, tasks, filter, sections};
    placeBlocks(touched ? &*touched : nullptr);
}

void DayTasksView::regroupAll()
{
    m_grouped.reset();
    regroup();
}

void DayTasksView::placeBlocks(const QStringList* touched)
{
    QHash<QString, ProjectTasksListView*> kept;
    int position = 0;
    for (const auto& group : m_groups) {
        ProjectTasksListView* block = m_blocks.take(group.id);
        // The blocks of groups an edit left as they were keep their store.
        if (!block) {
            block = new ProjectTasksListView(arch::Store<ProjectTasksListFeature>(group), this);
            TaskListView* rows = block->taskList();
            rows->installEventFilter(this);
            // The arrows walk on from one block's rows into the next one's.
            connect(rows, &TaskListView::leftAtEdge, this,
                    [this, rows](bool down) { TaskListView::walkOn(lists(), rows, down); });
            // A task that went to another block (its project changed) takes the keyboard along
            // once that block lists it, which may be before or after this one lets it go.
            connect(rows, &TaskListView::currentTaskLeft, this, [this](const QString& id) {
                m_followed = id;
                QMetaObject::invokeMethod(this, [this] { followKeyboard(); }, Qt::QueuedConnection);
            });
        }
        else if (!touched || touched->contains(group.id))
            block->setStore(arch::Store<ProjectTasksListFeature>(group));
        kept.insert(group.id, block);
        if (m_layout->indexOf(block) != position) {
            m_layout->removeWidget(block);
            m_layout->insertWidget(position, block);
        }
        ++position;
    }
    if (!m_blocks.isEmpty())
        m_chained.clear(); // a list's place may be taken by a new one
    for (ProjectTasksListView* gone : std::as_const(m_blocks)) {
        // A block that goes with the keyboard on its row: the row's task may be listed elsewhere now.
        if (gone->taskList()->hasFocus() && gone->taskList()->currentIndex().isValid())
            m_followed = gone->taskList()->currentIndex().data(TaskListModel::IdRole).toString();
        // Deleted later: the change may come while one of its rows handles an event.
        gone->hide();
        gone->deleteLater();
    }
    m_blocks = kept;
    m_empty->setVisible(m_groups.isEmpty());
    chainLists();
    if (!m_followed.isEmpty())
        QMetaObject::invokeMethod(this, [this] { followKeyboard(); }, Qt::QueuedConnection);
}

void DayTasksView::followKeyboard()
{
    if (!m_followed.isEmpty() && TaskListView::follow(lists(), m_followed))
        m_followed.clear();
}
