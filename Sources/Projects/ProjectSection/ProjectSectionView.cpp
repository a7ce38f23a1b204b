/*
 * Shows one project section and turns mouse, keyboard and drag events into actions for a store of
 * its own. Observers on the store and on the shared drag position call back into the refresh
 * methods, which bring the widgets in line with the state. Dragging runs both ways: startDrag
 * carries the section off from its header or title field, while eventFilter answers drags over the
 * header, the task list and the strip at the bottom. The entry of tasks in no section has no
 * header, so code shared by both kinds tests m_header first.
 */
#include "Projects/ProjectSection/ProjectSectionView.h"

#include "Arch/BuiltinDependencies.h"
#include "Components/Base/ClearField.h"
#include "Components/Alert/AlertView.h"
#include "Components/Lists/DragDestinationIndicator.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"
#include "Tasks/TaskListView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using F = ProjectSectionFeature;

namespace {
const arch::Animation kQuickSpring = arch::Animation::spring(150);
const arch::Animation kSettleSpring = arch::Animation::spring(500);
constexpr int kPadding = 8;

// The task drop marker: where a task from another section lands.
class TaskDropMarker : public QWidget {
public:
    explicit TaskDropMarker(QWidget* parent) : QWidget(parent)
    {
        // A bar of 24 with 4 above and below it, which is why paintEvent draws from y = 4.
        setFixedHeight(24 + 8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // In a marker 200 wide the bar starts at x = 8 and is 200 - 2 * 8 = 184 wide.
        path.addRoundedRect(QRectF(kPadding, 4, width() - 2 * kPadding, 24), 6, 6);
        p.fillPath(path, Theme::customBorder());
    }
};

// A line under the title, painted so that its opacity can follow the selection.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }
    // Not shown means not painted: the widget keeps its height of 1, so the header does not shift
    // when the section is selected.
    void setShown(bool shown)
    {
        m_shown = shown;
        update();
    }
    bool shown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_shown)
            return;
        QPainter p(this);
        p.fillRect(rect(), Theme::withOpacity(palette().color(QPalette::WindowText), 0.15));
    }

private:
    bool m_shown = true;
};
} // namespace

// The header: title over a line, on a tile while selected; clicks, the menu
// and the drag of the section.
class ProjectSectionView::Header : public QWidget {
public:
    explicit Header(ProjectSectionView* owner) : QWidget(owner), m_owner(owner)
    {
        // Qt delivers drag events only to widgets that accept drops; the section's event filter
        // answers them, not this class.
        setAcceptDrops(true);
        // A Tab stop: its menu (the Menu key) renames and deletes the section.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const F::State& s = m_owner->m_store.state();
        const bool selected = s.selectedSections->contains(s.id);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(tile, Theme::withOpacity(Theme::customGray(), selected ? 0.25 : 0.001));
        // This needs both the selection and a drag that has moved; the drag position observer
        // keeps m_dragMoved and asks for the repaint.
        if (selected && m_owner->m_dragMoved)
            p.fillPath(tile, Theme::customBorder());
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pressAt = event->position();
        // An accepted press does not travel on to the parent widgets, and the moves and release
        // that follow come here.
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Without a remembered left press, moves are ignored. With a drag distance of 10, a press
        // at (20, 10) and a move to (25, 14) measure 9 and wait; (26, 14) measures 10 and starts
        // the drag.
        if (!m_pressAt || (event->position() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        // Forgotten before the drag, because startDrag returns only when the drag is over and a
        // late release must not count as a click.
        m_pressAt.reset();
        m_owner->startDrag();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A click counts only if no drag took the press and the button comes up inside the header.
        if (m_pressAt && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_owner->m_store.send(F::TitleTapped{}, kQuickSpring);
        m_pressAt.reset();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // Qt sends press, release, double click, release, so the first release has already sent
        // TitleTapped. With no press remembered, the last release sends nothing more.
        if (event->button() == Qt::LeftButton)
            m_owner->m_store.send(F::TitleDoubleTapped{}, kQuickSpring);
        m_pressAt.reset();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // These keys act like a click, so pressing one on a section that is already selected
        // starts editing its title.
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_owner->m_store.send(F::TitleTapped{}, kQuickSpring);
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu menu(this);
        menu.addAction(tr("Rename"), m_owner, &ProjectSectionView::rename);
        menu.addAction(tr("Delete"), m_owner, &ProjectSectionView::requestDelete);
        menu.exec(event->globalPos());
    }

private:
    ProjectSectionView* m_owner;
    std::optional<QPointF> m_pressAt;
};

// The title field stays up while its section is selected, with or without the focus. Unfocused,
// a press that moves drags the section, as on the header; one that does not puts the cursor there.
class TitleFieldPress : public QObject {
public:
    // The field is the parent, so this object is deleted with it and the creator need not keep a
    // pointer.
    TitleFieldPress(QLineEdit* field, std::function<void()> startDrag)
        : QObject(field), m_field(field), m_startDrag(std::move(startDrag))
    {
        // A click must not focus the field before the press is seen here; the release focuses it.
        field->setFocusPolicy(Qt::TabFocus);
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* press = static_cast<QMouseEvent*>(event);
            // Once the field has the focus, presses go on to QLineEdit, so text can be selected
            // with the mouse as usual.
            if (m_field->hasFocus() || press->button() != Qt::LeftButton)
                return false;
            m_pressAt = press->position();
            // Consumed, because it is not yet known whether this becomes a click or a drag;
            // QLineEdit must not move its cursor in the meantime.
            return true;
        }
        case QEvent::MouseMove: {
            auto* move = static_cast<QMouseEvent*>(event);
            if (!m_pressAt)
                return false;
            if ((move->position() - *m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
                // The callback runs the whole drag before it returns, so the press is forgotten
                // first and no later event is taken as part of it.
                m_pressAt.reset();
                m_startDrag();
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!m_pressAt)
                return false;
            // The cursor goes to where the button went down, not to where it came up; the point is
            // copied out before the press is reset.
            const QPoint at = m_pressAt->toPoint();
            m_pressAt.reset();
            // The mouse reason matters: QLineEdit selects all of its text when it gets the focus
            // by Tab.
            m_field->setFocus(Qt::MouseFocusReason);
            m_field->setCursorPosition(m_field->cursorPositionAt(at));
            return true;
        }
        default:
            return false;
        }
    }

private:
    QLineEdit* m_field;
    std::function<void()> m_startDrag;
    std::optional<QPointF> m_pressAt;
};

ProjectSectionView::ProjectSectionView(ProjectSectionFeature::State state, arch::DependencyValues dependencies,
                                       QWidget* parent)
    : QWidget(parent),
      m_store([&] {
          // The store is created while the given dependencies are current. Members initialize in
          // the order the class declares them, so m_store must be declared ahead of
          // m_dependencies, which moves from the same argument.
          const arch::DependencyScope scope(dependencies);
          return arch::Store<ProjectSectionFeature>(state);
      }()),
      m_dependencies(std::move(dependencies))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (!m_store->isNoSection()) {
        m_header = new Header(this);
        m_header->setAccessibleName(tr("Section header"));
        m_header->installEventFilter(this);
        auto* inside = new QVBoxLayout(m_header);
        inside->setContentsMargins(kPadding, 4, kPadding, 0);
        inside->setSpacing(4);
        m_title = new QLabel(m_header);
        // The user types the title, and plain text keeps QLabel from rendering tags in it as rich
        // text.
        m_title->setTextFormat(Qt::PlainText);
        applyCustomFont(m_title, TextStyle::Headline);
        inside->addWidget(m_title);
        m_titleField = new QLineEdit(m_header);
        m_titleField->setFrame(false);
        m_titleField->setPlaceholderText(tr("New Section"));
        m_titleField->setAccessibleName(tr("Section title"));
        makeClearField(m_titleField);
        applyCustomFont(m_titleField, TextStyle::Headline);
        m_titleField->setText(m_store->title);
        m_titleField->hide();
        // textEdited fires for the user's edits but not for setText, so refresh can write to the
        // field without sending a binding back.
        connect(m_titleField, &QLineEdit::textEdited, this,
                [this](const QString& text) { m_store.send(VEL_BINDING(F::State, title, text)); });
        // Return only lets go of the field; the title is saved as it is typed.
        connect(m_titleField, &QLineEdit::returnPressed, m_titleField, [this] { m_titleField->clearFocus(); });
        new TitleFieldPress(m_titleField, [this] { startDrag(); });
        inside->addWidget(m_titleField);
        auto* divider = new Divider(m_header);
        m_divider = divider;
        inside->addWidget(divider);
        column->addWidget(m_header);
        column->addSpacing(4);
    }

    m_list = new QWidget(this);
    m_list->setAcceptDrops(true);
    m_list->setAccessibleName(tr("Section tasks"));
    // The filter tells the three drop areas apart by widget: the header is the top, this list the
    // center and the strip the bottom.
    m_list->installEventFilter(this);
    auto* list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    // Stands above the rows; a hidden widget takes no room in the layout, so the rows move down
    // only while the marker shows.
    m_taskMarker = new TaskDropMarker(m_list);
    m_taskMarker->hide();
    list->addWidget(m_taskMarker);
    m_tasksView = new TaskListView(false, false, TaskListView::storesWith(m_dependencies, false), m_list);
    m_tasksView->setAccessibleName(tr("Task list"));
    // The rows stand inset as the section's other parts do.
    auto* inset = new QHBoxLayout;
    inset->setContentsMargins(kPadding, 0, kPadding, 0);
    inset->addWidget(m_tasksView);
    list->addLayout(inset);
    column->addWidget(m_list);

    // The marker of a section about to land below this one, inset like the rows.
    m_sectionMarkerRow = new QWidget(this);
    auto* markerRow = new QHBoxLayout(m_sectionMarkerRow);
    markerRow->setContentsMargins(kPadding, 4, kPadding, 0);
    m_sectionMarker = new DragDestinationIndicator(m_sectionMarkerRow);
    markerRow->addWidget(m_sectionMarker);
    m_sectionMarkerRow->hide();
    column->addWidget(m_sectionMarkerRow);

    // The strip stays up while a section drag hides the list, so the bottom position can still be
    // reached.
    m_strip = new QWidget(this);
    m_strip->setFixedHeight(16);
    m_strip->setAcceptDrops(true);
    m_strip->installEventFilter(this);
    column->addWidget(m_strip);

    setAccessibleName(m_store->isNoSection() ? tr("No Section") : accessibleTitle(m_store->title));

    // These are the values refresh depends on. A further field read there has to be added here
    // too, or its changes may go unseen. Task changes have an observer of their own below, so
    // selecting or dragging does not rebuild the rows.
    m_store.observe(this,
                    [](const F::State& s) {
                        return std::make_tuple(s.title, s.isEditing, s.selectedSections.value(),
                                               s.draggedSections.value(), s.sectionDropDestination.value(),
                                               s.taskDropDestination.value());
                    },
                    [this](const auto&) { refresh(); });
    // Only whether the pointer has moved a drag matters here, not where it is.
    m_dragMoved = SharedKey::dragPosition().value() != QPointF(0, 0);
    SharedKey::dragPosition().observe(this, [this](const QPointF& position) {
        const bool moved = position != QPointF(0, 0);
        // Only the step between (0, 0) and another point repaints: (0, 0) to (5, 3) does, (5, 3)
        // to (9, 4) returns here.
        if (moved == m_dragMoved)
            return;
        m_dragMoved = moved;
        if (m_header)
            m_header->update();
    });
    m_store.observe(this, [](const F::State& s) { return s.allTasks.value(); },
                    [this](const auto&) { refreshRows(); });
    m_store.observe(this, [](const F::State& s) { return s.showDeleteAlert; }, [this](bool) { refreshAlert(); });
}

// deleteLater waits for the event loop, so an alert whose own event led here is not destroyed in
// the middle of handling it.
ProjectSectionView::~ProjectSectionView()
{
    // A deleted section takes its confirmation with it.
    if (m_alert)
        m_alert->deleteLater();
}

const QList<TaskDo>& ProjectSectionView::tasks() const
{
    return m_tasksView->tasks();
}

QString ProjectSectionView::accessibleTitle(const QString& title)
{
    // No trailing space after the word when there is no title yet.
    return title.trimmed().isEmpty() ? tr("Section") : tr("Section %1").arg(title);
}

void ProjectSectionView::refresh()
{
    const F::State& s = m_store.state();
    const bool selected = s.selectedSections->contains(s.id);
    if (m_header) {
        // Losing the selection is enough to bring the label back, whatever isEditing says.
        const bool editing = selected && s.isEditing;
        m_title->setText(s.title.isEmpty() ? tr("New Section") : s.title);
        m_title->setVisible(!editing);
        // While the user types, the field is left alone; setText would throw the cursor to the end
        // of the text.
        if (!m_titleField->hasFocus() && m_titleField->text() != s.title)
            m_titleField->setText(s.title);
        m_titleField->setVisible(editing);
        // The field takes the focus as it comes up (editing may start before the selection).
        if (editing && !m_fieldShown)
            m_titleField->setFocus();
        // Remembered so that the focus is taken only when the field appears. Otherwise any later
        // refresh would pull it back after Return let go of it.
        m_fieldShown = editing;
        static_cast<Divider*>(m_divider)->setShown(!selected);
        m_header->setAccessibleName(s.title.isEmpty() ? tr("New Section") : s.title);
        m_header->update();
        setAccessibleName(accessibleTitle(s.title));
    }
    // While a section is dragged, the sections show only their headers.
    m_list->setVisible(s.draggedSections->isEmpty() || s.isNoSection());
    // The key can also name a task row, which leaves this marker hidden.
    m_taskMarker->setVisible(*s.taskDropDestination == s.id);
    m_sectionMarkerRow->setVisible(*s.sectionDropDestination == s.id);
}

// Keeps the rows as sortedSectionTasks would order them, without sorting again after each small
// write. m_sortedFrom is the value of all tasks that the rows were last matched to; the ids that
// differ from it are patched into the shown list one by one. With no such value, no usable
// difference, or a change in the completed or deleted list, everything is sorted afresh.
void ProjectSectionView::refreshRows()
{
    const arch::IdentifiedArray<TaskDo> all = m_store->allTasks.value();
    const QString& id = m_store->id;
    // A few writes: only the written tasks of this section, before or after, are shown anew.
    if (m_sortedFrom) {
        if (const auto difference = all.differenceFrom(*m_sortedFrom, 64)) {
            const arch::IdentifiedArray<TaskDo>& before = *m_sortedFrom;
            QStringList touched;
            for (const auto* ids : {&difference->changed, &difference->added, &difference->moved, &difference->removed})
                for (const QString& task : *ids) {
                    // Both sides are checked: a task that left has its old entry here, one that
                    // arrived has its new entry here, and a deleted one has only an old entry.
                    const TaskDo* old = before.byId(task);
                    const TaskDo* now = all.byId(task);
                    if ((old && old->sectionID == id) || (now && now->sectionID == id))
                        touched.append(task);
                }
            if (touched.isEmpty()) {
                // The rows are still right, but the base moves on so that the next difference is
                // measured from this value.
                m_sortedFrom = all;
                return;
            }
            // The finished lists sort by a date that may be missing (then now): sorted afresh.
            if (id != Project::completedID && id != Project::deletedID) {
                QList<TaskDo> tasks = m_tasksView->tasks();
                // Should an id stand in touched twice, the second pass finds its row by id and
                // replaces it, so no row is doubled.
                for (const QString& task : std::as_const(touched)) {
                    const TaskDo* now = all.byId(task);
                    const bool listed = now && now->sectionID == id;
                    qsizetype at = -1;
                    for (qsizetype i = 0; i < tasks.size() && at < 0; ++i)
                        if (tasks.at(i).id == task)
                            at = i;
                    // An edit that keeps the index keeps the place.
                    if (at >= 0 && listed && tasks.at(at).index == now->index
                        && std::find(difference->moved.cbegin(), difference->moved.cend(), task)
                               == difference->moved.cend()) {
                        // Reached when the place cannot have changed, as after a new title. A
                        // moved task goes on below even with the same index, since its rank among
                        // equal indexes may differ.
                        tasks[at] = *now;
                        continue;
                    }
                    // Taken out first, so the search below never compares the task with its own
                    // former entry.
                    if (at >= 0)
                        tasks.removeAt(at);
                    if (!listed)
                        continue;
                    // By index, ties in the order of all tasks, as the sort puts them.
                    const qsizetype position = all.indexOf(now->id);
                    // Binary search for the first row that does not belong before the task. For
                    // index 3 among rows 1, 2, 4: middle 1 holds 2, so low becomes 2; middle 2
                    // holds 4, so high becomes 2; the task goes in at 2.
                    qsizetype low = 0;
                    qsizetype high = tasks.size();
                    while (low < high) {
                        const qsizetype middle = (low + high) / 2;
                        const TaskDo& other = tasks.at(middle);
                        if (other.index < now->index || (other.index == now->index && all.indexOf(other.id) < position))
                            low = middle + 1;
                        else
                            high = middle;
                    }
                    tasks.insert(low, *now);
                }
                m_sortedFrom = all;
                m_tasksView->setTasks(std::move(tasks));
                return;
            }
        }
    }
    m_sortedFrom = all;
    const Date now = [&] {
        // The clock comes from the dependencies given to the constructor, not from those current
        // when an observer happens to fire.
        const arch::DependencyScope scope(m_dependencies);
        return arch::dependency<arch::DateProvider>()();
    }();
    m_tasksView->setTasks(F::sortedSectionTasks(id, all, now));
}

void ProjectSectionView::refreshAlert()
{
    const bool shown = m_store->showDeleteAlert;
    if (!shown) {
        // The state has already turned false here, so the finished handler below sends no binding
        // back.
        if (m_alert)
            m_alert->close();
        return;
    }
    // A confirmation that is already up is kept, so repeated calls do not stack dialogs.
    if (m_alert)
        return;
    // Cancel closes the sheet, which is told to the section as the binding;
    // Delete only deletes.
    auto* alert = new AlertView(tr("Delete Section?"), tr("The section tasks will also be deleted."),
                                AlertAction{tr("Delete"), AlertActionStyle::destructive,
                                            [this] { m_store.send(F::DeleteConfirmationButtonTapped{}); }});
    m_alert = AlertView::present(alert, this);
    // However the dialog ends, the flag goes back to false, so a later request can raise it again.
    // The test skips the binding when the state was what closed the dialog.
    connect(m_alert, &QDialog::finished, this, [this] {
        if (m_store->showDeleteAlert)
            m_store.send(VEL_BINDING(F::State, showDeleteAlert, false));
    });
}

void ProjectSectionView::rename()
{
    m_store.send(F::RenameButtonTapped{});
}

void ProjectSectionView::requestDelete()
{
    m_store.send(F::DeleteButtonTapped{});
}

void ProjectSectionView::startDrag()
{
    // The entry of tasks in no section has no header and cannot be dragged.
    if (!m_header)
        return;
    // Sent before the drag begins, because the sections hide their rows once draggedSections is
    // filled, and SectionDropEntered reads the dragged id from it.
    m_store.send(F::OnDrag{}, kSettleSpring);
    auto* drag = new QDrag(m_header);
    drag->setMimeData(SectionDropDelegate::mimeData(m_store->id));
    drag->setPixmap(m_header->grab());
    // exec returns only when the drag is over; the target sections' event filters run in the
    // meantime.
    drag->exec(Qt::MoveAction);
    // However the drag ended (dropped, refused, cancelled), it leaves no key behind.
    m_store.send(F::DragEnded{}, kSettleSpring);
}

// Maps the watched widget to a drop position and answers drag events through a delegate for that
// position. Returning true keeps an event from the widget itself; accept or ignore tells Qt
// whether the drag is welcome.
bool ProjectSectionView::eventFilter(QObject* watched, QEvent* event)
{
    SectionDropDelegate::Position position;
    if (watched == m_header)
        position = SectionDropDelegate::Position::top;
    else if (watched == m_list)
        position = SectionDropDelegate::Position::center;
    else if (watched == m_strip)
        position = SectionDropDelegate::Position::bottom;
    else
        return QWidget::eventFilter(watched, event);
    // Made anew for each event, so it cannot remember anything between them; what has to last is
    // kept in the store.
    const SectionDropDelegate delegate(position, m_store);
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        if (!delegate.canAccept(drag->mimeData())) {
            // An ignored drag enter is offered by Qt to the next parent that accepts drops, so a
            // refusal here does not end the matter.
            drag->ignore();
            return true;
        }
        delegate.dropEntered();
        // accept keeps the action set here, while acceptProposedAction would put the proposed one
        // back.
        drag->setDropAction(delegate.dropUpdated(drag->mimeData()));
        drag->accept();
        return true;
    }
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!delegate.canAccept(drag->mimeData())) {
            drag->ignore();
            return true;
        }
        // The entry is not reported again on moves; dropEntered ran once on DragEnter, and only
        // the action is renewed here.
        drag->setDropAction(delegate.dropUpdated(drag->mimeData()));
        drag->accept();
        return true;
    }
    // A QDragLeaveEvent carries no mime data, so there is no accept test in this case.
    case QEvent::DragLeave:
        delegate.dropExited();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!delegate.canAccept(drop->mimeData())) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::MoveAction);
        // The drop is accepted only if the delegate took it. A section drag is tidied up either
        // way, since startDrag sends DragEnded whatever the outcome.
        if (delegate.performDrop())
            drop->accept();
        return true;
    }
    default:
        // Painting, mouse and other events go on to the watched widget, which handles them in its
        // own overrides.
        return QWidget::eventFilter(watched, event);
    }
}
