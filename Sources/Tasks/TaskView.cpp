/*
 * Draws one task as a row widget and turns clicks, keys and drags on it into actions of a
 * TaskFeature store. build() makes the children once; refresh() then fills, shows or hides them
 * from the store's state, and runs again when an observed value, the shared projects or the
 * palette changes. A left press waits until it becomes a click on release or a drag once the
 * pointer has moved far enough. The drag keys are shared, so the dragged row and the row under it
 * each work out their own look from the same values.
 */
#include "Tasks/TaskView.h"

#include "Components/Base/AccessibleRole.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"
#include "Tasks/TaskCheckboxButton.h"
#include "Tasks/TaskChip.h"
#include "Tasks/TaskFlagsView.h"
#include "Tasks/TaskProjectReferenceView.h"
#include "Tasks/RowPaintCache.h"
#include "Models/SharedKeys.h"
#include "Utilities/AccessibilityHelper.h"
#include "Utilities/DateHelpers.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QPainterPath>
#include <QStaticText>
#include <QStringBuilder>
#include <QStyle>
#include <QVBoxLayout>

// The title on one line, ended with "…" where it does not fit; text() keeps the whole title.
class TaskTitleLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Lays the title out for the present width first, so the answer is right even before a paint.
    QString shownText() const { return laidOut().elided; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = contentsRect();
        const int flags = int(alignment()) | Qt::TextSingleLine;
        const Shown& shown = laidOut();
        // A row that only moved (a task came or went above it) draws its title as laid out before.
        if (isEnabled() && layoutDirection() == Qt::LeftToRight && alignment() == (Qt::AlignLeft | Qt::AlignVCenter)) {
            if (shown.elided.isEmpty())
                return;
            // Static text takes its colour from the pen, so the label's foreground goes there; the
            // pen keeps its width.
            p.setPen(QPen(palette().brush(foregroundRole()), p.pen().widthF()));
            if (shown.height > r.height())
                p.setClipRect(r); // drawText clips a line taller than its place
            // Where a centred line of drawText would stand.
            p.drawStaticText(QPointF(r.left(), r.top() + (r.height() - shown.height) / 2), shown.text);
            return;
        }
        // A disabled, right-to-left or otherwise aligned title goes through the style, which
        // handles the cases the quick path above leaves out.
        style()->drawItemText(&p, r, flags, palette(), isEnabled(), shown.elided, foregroundRole());
    }

private:
    struct Shown {
        QString title;
        // Starts at a width the label does not have, so that the first call lays the title out.
        int width = -1;
        QFont font;
        QString elided;
        QStaticText text;
        qreal height = 0;
    };

    // The elided title and its layout for the title, width and font they were made for.
    const Shown& laidOut() const
    {
        const int width = contentsRect().width();
        const QString title = text();
        // Title, width and font together decide where the text is cut, so a change in one of them
        // makes a new layout and a plain repaint reuses the old one.
        if (m_shown.width != width || m_shown.title != title || m_shown.font != font()) {
            m_shown.title = title;
            m_shown.width = width;
            m_shown.font = font();
            m_shown.elided = fontMetrics().elidedText(title, Qt::ElideRight, width);
            QString line = m_shown.elided;
            // One line, as drawText's single-line flag makes it.
            line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QChar::LineSeparator, QLatin1Char(' '));
            m_shown.text = QStaticText(line);
            m_shown.text.setTextFormat(Qt::PlainText);
            // Prepared for the font a painter on this label starts with; drawing with another font
            // would lay the text out again.
            m_shown.text.prepare(QTransform(), font());
            m_shown.height = QFontMetricsF(font()).height();
        }
        return m_shown;
    }

    // Mutable because const readers such as shownText() may have to refill it.
    mutable Shown m_shown;
};

namespace {

// A projectID equal to one of these two marks the task as completed or deleted; refresh() chooses
// the day label, the pills and the project line by them.
const QString completedID = QStringLiteral("completed");
const QString deletedID = QStringLiteral("deleted");

// Changes a copy of the widget's palette, so its other colours stay as they are.
void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// A day or time pill: filled, or only outlined.
class Pill : public QLabel {
public:
    Pill(bool filled, QWidget* parent) : QLabel(parent), m_filled(filled)
    {
        setTextFormat(Qt::PlainText);
        setContentsMargins(2, 2, 2, 2);
        applyCustomFont(this, TextStyle::Footnote, QFont::Medium);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        const QColor tint = Theme::withOpacity(Theme::customGray(), 0.25);
        // The key carries the fill and the tint: a tint of 0x40808080 gives
        // "pill/filled/40808080". A scheme with another grey therefore gets another key.
        const QString look = (m_filled ? u"pill/filled/" : u"pill/outlined/") % QString::number(tint.rgba(), 16);
        RowPaintCache::paint(p, QPointF(0, 0), size(), look, [&](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            if (m_filled) {
                QPainterPath path;
                path.addRoundedRect(QRectF(rect()), 4, 4);
                painter.fillPath(path, tint);
            } else {
                painter.setPen(QPen(tint, 1));
                // The pen is 1 wide and centred on the path, so moving the path in by half keeps
                // the whole stroke inside the widget.
                painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            }
        });
        // Ended before QLabel opens its own painter on the same widget; the text then lands on top
        // of the shape.
        p.end();
        QLabel::paintEvent(event);
    }

private:
    bool m_filled;
};

} // namespace

// The padded row with its rounded background.
class TaskView::Row : public QWidget {
public:
    explicit Row(QWidget* parent) : QWidget(parent) {}
    // Invalid by default, which means no background: paintEvent then draws nothing.
    QColor background;
    QWidget* cover = nullptr;

protected:
    // The cover sits in no layout, so every resize has to stretch it over the row again.
    void resizeEvent(QResizeEvent*) override
    {
        if (cover)
            cover->setGeometry(rect());
    }

    void paintEvent(QPaintEvent*) override
    {
        if (!background.isValid())
            return;
        QPainter p(this);
        RowPaintCache::paint(p, QPointF(0, 0), size(), u"row/" % QString::number(background.rgba(), 16),
                             [&](QPainter& painter) {
                                 painter.setRenderHint(QPainter::Antialiasing);
                                 QPainterPath path;
                                 // A row of 300 by 40 gets a background of 288 by 36.
                                 path.addRoundedRect(QRectF(rect()).adjusted(6, 2, -6, -2), 8, 8);
                                 painter.fillPath(path, background);
                             });
    }
};

// Where a dragged task would land: a 24-point bar, inset 6 across and 4 down.
class TaskView::Placeholder : public QWidget {
public:
    // The fixed height is the gap the column opens when the bar is shown; hidden, the bar takes no
    // room.
    Placeholder(double radius, QWidget* parent) : QWidget(parent), m_radius(radius) { setFixedHeight(placeholderHeight); }
    double radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Of the 24 points 16 are painted, so a radius of 8 rounds the ends fully and one of 6
        // leaves a short straight edge.
        path.addRoundedRect(QRectF(rect()).adjusted(6, 4, -6, -4), m_radius, m_radius);
        p.fillPath(path, Theme::customBorder());
    }

private:
    double m_radius;
};

namespace {
// The cover of a row while it is dragged.
class Cover : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The same inset and corners as the background in Row, so the empty slot keeps the row's
        // outline; change the two together.
        path.addRoundedRect(QRectF(rect()).adjusted(6, 2, -6, -2), 8, 8);
        p.fillPath(path, Theme::customBorder());
    }
};
} // namespace

// Wraps the task in a new store of its own and leaves the rest to the constructor below.
TaskView::TaskView(bool isTaskInToday, const TaskDo& task, bool, bool, bool showBackground, bool isMock,
                   QWidget* parent)
    : TaskView(arch::Store<TaskFeature>(TaskFeature::State(isTaskInToday, task)), showBackground, isMock, parent)
{
}

// The delegate is made from m_store, not from the parameter, which has been moved from by then.
TaskView::TaskView(arch::Store<TaskFeature> store, bool showBackground, bool isMock, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_delegate(m_store), m_showBackground(showBackground),
      m_isMock(isMock)
{
    // Comes before the observers and the first refresh(), which writes to the children without
    // checking that they exist.
    build();
    // What the row draws, by value: the shared keys' contents, not their handles.
    m_store.observe(
        this,
        [](const TaskFeature::State& s) {
            return std::make_tuple(s.task, *s.dragPosition, *s.dragDirection, *s.draggedTasks, *s.selectedTasks,
                                   *s.taskDropDestination);
        },
        [this](const auto&) { refresh(); });
    // The project line is looked up in the shared projects, which are not among the values watched
    // above, so a renamed project needs this second observer.
    SharedKey::allProjects().observe(this, [this](const auto&) { refresh(); });
    refresh();
}

TaskView::~TaskView() = default;

// Lays out a column of bar, row and bar. Inside the row a line holds the check box or repeat icon,
// then a column with the title line, the recurrence and the project. The fixed fonts and margins
// are set here; which parts show, and their texts, wait for refresh().
void TaskView::build()
{
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_top = new Placeholder(6, this);
    m_bottom = new Placeholder(8, this);
    m_row = new Row(this);
    column->addWidget(m_top);
    column->addWidget(m_row);
    column->addWidget(m_bottom);

    // The frame takes the keyboard, not the TaskView around it. Keys that the frame or the check
    // box leaves unhandled travel up to keyPressEvent below.
    m_row->setFocusPolicy(Qt::TabFocus);
    m_row->setFocusProxy(nullptr);
    AccessibleRole::set(m_row, QAccessible::ListItem);
    auto* line = new QHBoxLayout(m_row);
    // 2 by 6 outside the background, 4 by 10 inside it.
    line->setContentsMargins(16, 6, 16, 6);
    line->setSpacing(8);
    line->setAlignment(Qt::AlignTop);

    // The callback reads projectID when the box is used, not when it is made, because the store's
    // task may have changed project since.
    m_checkbox = new TaskCheckboxButton(
        [this] {
            m_store.send(TaskFeature::DoneButtonTapped{m_store->task.projectID}, arch::Animation::spring(150));
        },
        Theme::customGray(), m_store->task.done, m_row);
    m_repeat = new TaskChip(m_row);
    applyCustomFont(m_repeat, TextStyle::Body, QFont::Medium);
    m_repeat->setContentsMargins(0, 2, 0, 0);
    // The box and the repeat icon share this place: refresh() shows exactly one of them.
    line->addWidget(m_checkbox, 0, Qt::AlignTop);
    line->addWidget(m_repeat, 0, Qt::AlignTop);

    auto* content = new QVBoxLayout;
    content->setSpacing(4);
    line->addLayout(content, 1);
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    content->addLayout(title);

    m_completionDay = new QLabel(m_row);
    m_completionDay->setTextFormat(Qt::PlainText);
    applyCustomFont(m_completionDay, TextStyle::Subheadline, QFont::Medium);
    Theme::colorText(m_completionDay, &Theme::accentText);
    m_completionDay->setContentsMargins(0, 0, 2, 0);
    m_dayPill = new Pill(true, m_row);
    m_timePill = new Pill(false, m_row);
    auto* pills = new QHBoxLayout;
    pills->setSpacing(6);
    pills->setContentsMargins(0, 1, 0, 0);
    pills->addWidget(m_dayPill);
    pills->addWidget(m_timePill);
    title->addWidget(m_completionDay);
    title->addLayout(pills);

    m_title = new TaskTitleLabel(m_row);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setContentsMargins(0, 0, 0, 2);
    // Ignored lets the title become narrower than its text, so a long one is elided instead of
    // widening the row. With its stretch of 1 it takes the room its neighbours leave.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    applyCustomFont(m_title, TextStyle::Body);
    title->addWidget(m_title, 1);
    m_notes = new TaskChip(m_row);
    applyCustomFont(m_notes, TextStyle::Footnote, QFont::Medium);
    m_notes->setAccessibleName(tr("Notes"));
    title->addWidget(m_notes);
    m_flags = new TaskFlagsView(m_row);
    title->addWidget(m_flags);

    m_recurrence = new QLabel(m_row);
    m_recurrence->setTextFormat(Qt::PlainText);
    applyCustomFont(m_recurrence, TextStyle::Subheadline);
    Theme::colorText(m_recurrence, &Theme::hintText);
    content->addWidget(m_recurrence);
    m_project = new TaskProjectReferenceView(m_row);
    content->addWidget(m_project);

    m_cover = new Cover(m_row);
    // The cover lies over the row's contents and must let the mouse through to them.
    m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cover->hide();
    m_row->cover = m_cover;

    auto* details = new QAction(tr("Show Task Details"), this);
    // Sends the same action as a plain click or Return.
    connect(details, &QAction::triggered, this, [this] {
        m_store.send(TaskFeature::TaskTapped{m_store->id, true}, arch::Animation::spring(150));
    });
    m_row->addAction(details);
}

// Works from the state alone and sets both the shown and the hidden case each time, so it can run
// again at any point after build().
void TaskView::refresh()
{
    const TaskFeature::State& s = m_store.state();
    const TaskDo& task = s.task;
    const QStringList dragged = *s.draggedTasks;
    const QString destination = *s.taskDropDestination;
    const DragDirection direction = *s.dragDirection;
    const bool isDragged = dragged.contains(s.id);
    // One moment for all the labels, so a row drawn around midnight does not mix two days.
    const QDateTime now = QDateTime::currentDateTime();

    // Only the row named as the destination opens a gap, on the side the direction gives. A
    // dragged row opens none, even when held over itself.
    m_top->setVisible(destination == s.id && !isDragged && direction == DragDirection::top);
    m_bottom->setVisible(destination == s.id && !isDragged && direction == DragDirection::down);
    // Dragging A over B collapses A; back over A, or over no row, A has its place again. Only the
    // frame is hidden, so the TaskView itself stays in its list.
    m_row->setVisible(!(isDragged && !destination.isEmpty() && destination != s.id));

    const bool selected = s.selectedTasks->contains(s.id);
    // The selection wins over the plain background; with neither, the invalid colour leaves the
    // row unpainted.
    m_row->background = selected ? Theme::selection() : m_showBackground ? Theme::customBackground() : QColor();
    const QPointF position = *s.dragPosition;
    // A position of exactly (0, 0) stands for no drag, so the cover appears only once a different
    // one is set.
    m_cover->setVisible(isDragged && !m_isMock && position != QPointF(0, 0));
    m_cover->setGeometry(m_row->rect());
    m_cover->raise();

    const bool repeating = task.recurrence.has_value();
    m_checkbox->setVisible(!repeating);
    m_checkbox->setDone(task.done);
    m_checkbox->setColor(Theme::customGray()); // the scheme's grey, taken again as it changes
    m_repeat->setVisible(repeating);
    if (repeating)
        m_repeat->set(QStringLiteral("repeat"), QString(), QString(), Theme::customGray());

    const bool completed = task.projectID == completedID;
    const bool deleted = task.projectID == deletedID;
    m_completionDay->setVisible(completed && task.completionDate);
    if (completed && task.completionDate)
        m_completionDay->setText(DateHelpers::shortDayLabel(task.completionDate->toQDateTime(), true, now));
    // Day and time are for open, non-repeating tasks with a start date, outside the today list. An
    // isRepeating that is not set counts as false, and the time also needs startDateIncludesTime.
    const bool pills = !completed && !deleted && task.startDate && !s.isTaskInToday && !task.isRepeating.value_or(false);
    m_dayPill->setVisible(pills);
    m_timePill->setVisible(pills && task.startDateIncludesTime);
    if (pills) {
        const QDateTime start = task.startDate->toQDateTime();
        m_dayPill->setText(DateHelpers::relativeDayLabel(start, now));
        m_timePill->setText(start.toString(QStringLiteral("HH:mm")));
    }

    // A title stored with a line break (pasted elsewhere, synced) still reads as one line.
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+"));
    // Works on a copy, so the stored title keeps its breaks. A run of them becomes one space:
    // "Buy\r\nmilk" shows as "Buy milk".
    QString title = task.title;
    if (title.contains(lineBreaks))
        title.replace(lineBreaks, QStringLiteral(" "));
    m_title->setText(title.isEmpty() ? tr("New Task") : title);
    m_checkbox->setTitle(m_title->text());
    if (task.title.isEmpty())
        setTextColor(m_title, Theme::customGray());
    else
        m_title->setPalette(QPalette()); // the scheme's own text colour
    m_notes->setVisible(!task.notes.isEmpty());
    m_notes->set(QStringLiteral("text.viewfinder"), QString(), QString(), Theme::customGray());
    AccessibleRole::setName(m_notes, tr("Notes"));
    m_flags->setTask(task, now);

    m_recurrence->setVisible(repeating);
    if (repeating) {
        QString text = task.recurrence->title();
        if (const auto description = task.recurrence->description())
            text += QLatin1Char(' ') + *description;
        m_recurrence->setText(text);
    }
    m_project->setTask(task);
    // Must follow setTask(): text() is empty while the line is hidden, so asking earlier would
    // miss a project that was only now found.
    m_project->setVisible((completed || deleted) && !m_project->text().isEmpty());

    AccessibleRole::setName(m_row, AccessibilityHelper::taskLabel(task, Date::fromQDateTime(now)));
    // The background is a plain field, and changing it does not repaint the row by itself.
    m_row->update();
}

QWidget* TaskView::rowFrame() const { return m_row; }
// Compares with the selection colour of the moment, so after a scheme change the answer holds once
// refresh() has run.
bool TaskView::isSelectedShown() const { return m_row->background == Theme::selection(); }
// isHidden() reports what refresh() chose, even while the window is not on screen; isVisible()
// would be false then.
bool TaskView::isCollapsed() const { return m_row->isHidden(); }
bool TaskView::showsCover() const { return !m_cover->isHidden(); }
bool TaskView::showsTopPlaceholder() const { return !m_top->isHidden(); }
bool TaskView::showsBottomPlaceholder() const { return !m_bottom->isHidden(); }
QString TaskView::titleText() const { return m_title->text(); }

QString TaskView::shownTitleText() const { return m_title->shownText(); }
// A hidden pill keeps the text of an earlier task state, so the text counts only while the pill is
// shown.
QString TaskView::dayPillText() const { return m_dayPill->isHidden() ? QString() : m_dayPill->text(); }
QString TaskView::timePillText() const { return m_timePill->isHidden() ? QString() : m_timePill->text(); }
QString TaskView::completionDayText() const { return m_completionDay->isHidden() ? QString() : m_completionDay->text(); }
QString TaskView::recurrenceText() const { return m_recurrence->isHidden() ? QString() : m_recurrence->text(); }
bool TaskView::showsNotesMarker() const { return !m_notes->isHidden(); }
bool TaskView::showsRepeatIcon() const { return !m_repeat->isHidden(); }

// Moves the store into the drag and returns the data that describes it; mouseMoveEvent gives that
// data to a QDrag, which then owns it.
QMimeData* TaskView::beginDrag(QPointF pressPosition)
{
    // refresh() reads (0, 0) as no drag, so the second action must not carry it: a press in the
    // very corner goes out as (1, 1), one at (30, 12) as it is.
    m_store.send(TaskFeature::OnDrag{QPointF(0, 0)}, arch::Animation::spring(500));
    // Where the row was picked up: the row shows as an empty slot from now on.
    m_store.send(TaskFeature::TaskDragChanged{pressPosition.isNull() ? QPointF(1, 1) : pressPosition});
    return TaskDropDelegate::mimeData(m_store->id);
}

// refresh() sets palettes on children and not on this widget, so it does not bring the same event
// back here.
void TaskView::changeEvent(QEvent* event)
{
    // The row's colours are the scheme's of the moment: take them again when it changes.
    if (event->type() == QEvent::PaletteChange)
        refresh();
    QWidget::changeEvent(event);
}

// Runs once the drag is over. The position goes back to (0, 0) however it ended, and that takes
// the cover off the row.
void TaskView::finishDrag(bool dropped)
{
    // A drop onto a task row ends through the drop's own end step; any other
    // end leaves no drag key behind.
    if (!dropped)
        TaskFeature::clearDragKeys();
    SharedKey::dragPosition().set(QPointF(0, 0));
}

// One runner serves all rows, made on first use. It is returned by reference so that
// setDragRunner() can replace it.
std::function<Qt::DropAction(QDrag*)>& TaskView::dragRunner()
{
    static std::function<Qt::DropAction(QDrag*)> runner = [](QDrag* drag) { return drag->exec(Qt::MoveAction); };
    return runner;
}

void TaskView::setDragRunner(std::function<Qt::DropAction(QDrag*)> runner)
{
    // An empty function puts the real drag back, since calling an empty std::function would throw.
    dragRunner() = runner ? std::move(runner) : [](QDrag* drag) { return drag->exec(Qt::MoveAction); };
}

void TaskView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The drag or the release clears this, whichever comes first, so one press cannot be both.
        m_pressed = true;
        m_pressPosition = event->position();
        // The row's own click: the page under it takes it for a click beside the rows, which
        // clears the picked ones before a Ctrl+click could add to them.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TaskView::mouseMoveEvent(QMouseEvent* event)
{
    // The distance adds both directions: with a start distance of 10, 6 across and 4 down begin
    // the drag, 6 and 3 do not.
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)
        || (event->position() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag runs, because running it holds this call until the drop, and a
    // release after that must not count as a click.
    m_pressed = false;
    // The row's picture before the drag begins: beginning it covers the row.
    const QPixmap picture = m_row->grab();
    auto* drag = new QDrag(this);
    drag->setMimeData(beginDrag(m_pressPosition));
    drag->setPixmap(picture);
    // The press is measured from the TaskView, the picture from the frame. With the frame at (0,
    // 24), a press at (40, 34) gives (40, 10), which keeps the pointer on the point that was
    // pressed.
    drag->setHotSpot(m_pressPosition.toPoint() - m_row->pos());
    finishDrag(runDrag(drag) != Qt::IgnoreAction);
}

void TaskView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressed && event->button() == Qt::LeftButton) {
        m_pressed = false;
        // The page's keys (Delete) reach the row the user picked, unless what the
        // pick opens takes the focus.
        m_row->setFocus(Qt::MouseFocusReason);
        // Sent after setFocus(): the other way round, the row would take the focus back from
        // whatever the action opens.
        if (event->modifiers() & Qt::ControlModifier)
            m_store.send(TaskFeature::ShiftHighlight{m_store->id}, arch::Animation::spring(150));
        else
            m_store.send(TaskFeature::TaskTapped{m_store->id, true}, arch::Animation::spring(150));
    }
    QWidget::mouseReleaseEvent(event);
}

void TaskView::keyPressEvent(QKeyEvent* event)
{
    // Right goes from the row into its check box (which Tab does not stop at in a list that is one
    // stop), Left back; Space then checks the task off.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // A repeating task shows no check box, so Right has nowhere to go there and falls through.
    // Some platforms set the keypad modifier on the arrows, which is why it is left out of the
    // test.
    if (plain && event->key() == Qt::Key_Right && m_row->hasFocus() && m_checkbox->isVisible()) {
        m_checkbox->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (plain && event->key() == Qt::Key_Left && m_checkbox->hasFocus()) {
        m_row->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        m_store.send(TaskFeature::TaskTapped{m_store->id, true}, arch::Animation::spring(150));
        return;
    }
    QWidget::keyPressEvent(event);
}

void TaskView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_delegate.canAccept(event->mimeData())) {
        event->ignore();
        return;
    }
    m_delegate.dropEntered(event->mimeData(), event->position());
    // The source may propose another action, so the row names the move itself before accepting.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void TaskView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!m_delegate.canAccept(event->mimeData())) {
        event->ignore();
        return;
    }
    // Passed on with every move, so the delegate can follow the pointer within the row and not
    // just its arrival.
    m_delegate.dropUpdated(event->mimeData(), event->position());
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void TaskView::dragLeaveEvent(QDragLeaveEvent* event)
{
    // A leave comes when the pointer goes off the row or the drag is cancelled over it, not after
    // a drop, so a drop has to finish through performDrop().
    m_delegate.dropExited();
    QWidget::dragLeaveEvent(event);
}

void TaskView::dropEvent(QDropEvent* event)
{
    if (m_delegate.performDrop(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        // A refused drop makes the drag end with IgnoreAction, which finishDrag() in the source
        // row takes as not dropped and answers by clearing the drag keys.
        event->ignore();
    }
}

// Applies waiting layout changes at once instead of leaving them to the event loop, so sizes can
// be read straight after a change. The row's own column goes last, because its height comes from
// the layouts inside it.
void TaskView::settleLayouts()
{
    for (QWidget* child : findChildren<QWidget*>())
        if (QLayout* childLayout = child->layout())
            childLayout->activate();
    if (QLayout* own = layout())
        own->activate();
}
