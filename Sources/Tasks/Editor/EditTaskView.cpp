/*
 * Shows one task's details and keeps them in step with a store: typing and clicks become actions,
 * and the state that results redraws the panel. The title and notes fields live as long as the
 * view. The rows below them are made anew by rebuildRows() on observed changes, after which
 * refreshPicker() opens or removes the single picker beside them to suit the focused field.
 * Keyboard focus runs both ways between the state and m_focus. m_stored holds the last known
 * stored copy of the task, against which followStored() detects changes.
 */
#include "Tasks/Editor/EditTaskView.h"

#include "Components/Base/Divider.h"
#include "Components/Base/RoundedBackground.h"
#include "Components/Controls/AnimatedSwitch.h"
#include "Components/DatePicker/DatePickerView.h"
#include "Components/Editor/EditorButton.h"
#include "Components/Editor/EditorPanel.h"
#include "Components/Editor/EditorTextField.h"
#include "Components/Editor/FocusBinding.h"
#include "Components/Popover/PopoverFocus.h"
#include "Components/RecurrencePicker/RecurrenceSelectionView.h"
#include "Components/TimeFields/TimeSelectorView.h"
#include "Components/TimePicker/TimePickerView.h"
#include "Data/Cloud/TaskDocument.h"
#include "Models/SharedKeys.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/ProjectColor.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"
#include "Tasks/Editor/ProjectSelectionView.h"
#include "Tasks/Editor/TaskTextLimit.h"
#include "Tasks/Editor/TaskTimeText.h"
#include "Utilities/DateHelpers.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

using F = TaskEditorFeature;

namespace {

QWidget* divider(QWidget* parent) { return new Divider(Qt::Horizontal, 0.5, parent); }

// A focus button of the text toolbar: a symbol on a quarter-gray rounded
// rectangle. It never takes the keyboard focus, so the text keeps it.
class FocusButton : public QWidget {
public:
    // The compact form is 24 × 22 pixels with a 14 pixel symbol, the other 28 × 30 with 16.
    FocusButton(const QString& symbol, bool compact, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_symbol(symbol), m_compact(compact), m_onTap(std::move(onTap))
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(compact ? 24 : 28, compact ? 22 : 30);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor gray = Theme::customGray();
        p.setPen(Qt::NoPen);
        // Disabled, both the background and the symbol fade: 0.25 to 0.1 here, 1.0 to 0.4 for the
        // symbol.
        p.setBrush(Theme::withOpacity(gray, isEnabled() ? 0.25 : 0.1));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        SymbolIcons::paint(p, QRectF(rect()), m_symbol, Theme::withOpacity(gray, isEnabled() ? 1.0 : 0.4),
                           m_compact ? 14 : 16);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release inside the button, so a press dragged off it is cancelled.
        if (isEnabled() && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    QString m_symbol;
    bool m_compact;
    std::function<void()> m_onTap;
};

// The dark rounded card a picker drawn for an overlay (white text) stands on, so
// nothing of the page shows through it.
class OverlayCard : public QWidget {
public:
    OverlayCard(QWidget* content, QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 8, 4, 8);
        // The layout makes the card the parent of the content, so deleting the card deletes the
        // picker too. refreshPicker() relies on this parent to find the card again.
        layout->addWidget(content);
        // Copied once, so the content needs its name before it is wrapped.
        setAccessibleName(content->accessibleName());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        RoundedBackground{Theme::overlayBackground(), Theme::customBorder(), 0.5, 12, false, false}.paint(
            painter, QRectF(rect()));
    }
};

} // namespace

// m_focus is made first because the text fields built below are given a pointer to it.
EditTaskView::EditTaskView(arch::Store<F> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_focus(new FocusBinding(this))
{
    setAccessibleName(tr("Task Details")); // read when the keyboard comes to the panel itself
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    // Takes the free width, which pushes the picker column and the panel to the right edge.
    line->addStretch();
    m_pickerColumn = new QVBoxLayout;
    m_pickerColumn->setContentsMargins(0, 0, 0, 4);
    // The stretch stays last: pickers are inserted at index 0, above it, and so sit at the top.
    m_pickerColumn->addStretch();
    line->addLayout(m_pickerColumn);

    auto* scroll = new QScrollArea(this);
    scroll->setFixedWidth(248);
    // The panel follows the fixed width and scrolls vertically when the rows outgrow the height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* panel = new EditorPanelBackground(scroll);
    scroll->setWidget(panel);
    line->addWidget(scroll);

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 32, 0, 0);
    column->setSpacing(12);
    auto* header = new QLabel(tr("Task Details"), panel);
    applyCustomFont(header, TextStyle::Headline);
    Theme::colorText(header, &Theme::customGray);
    header->setContentsMargins(16, 8, 16, 0);
    column->addWidget(header);

    const QString titleKey = rawValue(EditorField::title);
    const QString notesKey = rawValue(EditorField::notes);
    EditorTextField::Options title;
    title.field = titleKey;
    title.focusState = m_focus;
    title.lineLimit = 3;
    title.placeholder = tr("Task Title");
    title.text = m_store->task.title;
    title.textColor = Theme::neutral;
    // Saving comes before the focus is cleared, so the save is handled while the title is still
    // the focused field.
    title.onSubmit = [this] {
        send(F::SaveTaskTitle{});
        send(F::SetFocusedField{std::nullopt});
    };
    title.maximumBytes = TaskDocument::maximumTitleBytes;
    m_title = new EditorTextField(title, panel);
    EditorTextField::Options notes;
    notes.field = notesKey;
    notes.focusState = m_focus;
    notes.lineLimit = 10;
    notes.multiLine = true;
    notes.placeholder = tr("Notes");
    notes.text = m_store->task.notes;
    notes.textColor = Theme::customGray;
    notes.onSubmit = [this] {
        send(F::SaveTaskNotes{});
        send(F::SetFocusedField{std::nullopt});
    };
    notes.maximumBytes = TaskDocument::maximumNotesBytes;
    m_notes = new EditorTextField(notes, panel);
    for (EditorTextField* bounded : {m_title, m_notes})
        connect(bounded, &EditorTextField::limitReached, this, [] { showTextLimitWarning(); });
    // Keystrokes go to the store directly, without the spring animation that send() adds.
    connect(m_title, &EditorTextField::textEdited, this,
            [this](const QString& text) { m_store.send(VEL_BINDING(F::State, task.title, text)); });
    connect(m_notes, &EditorTextField::textEdited, this,
            [this](const QString& text) { m_store.send(VEL_BINDING(F::State, task.notes, text)); });
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->setContentsMargins(8, 0, 8, 0);
    texts->addWidget(m_title);
    texts->addWidget(m_notes);
    // The focus moves of the text fields, shown while one of them is edited.
    m_textToolbar = new QWidget(panel);
    auto* tools = new QHBoxLayout(m_textToolbar);
    tools->setContentsMargins(0, 4, 0, 0);
    tools->setSpacing(8);
    // The toolbar buttons change the focused field in the state, not the keyboard focus itself;
    // the observers below move that and switch the buttons.
    m_toTitle = new FocusButton(QStringLiteral("chevron.up"), false,
                                [this] { send(F::SetFocusedField{EditorField::title}); }, m_textToolbar);
    m_toTitle->setAccessibleName(tr("Edit Title"));
    m_toNotes = new FocusButton(QStringLiteral("chevron.down"), false,
                                [this] { send(F::SetFocusedField{EditorField::notes}); }, m_textToolbar);
    m_toNotes->setAccessibleName(tr("Edit Notes"));
    auto* done = new FocusButton(QStringLiteral("keyboard.chevron.compact.down.fill"), true,
                                 [this] { send(F::SetFocusedField{std::nullopt}); }, m_textToolbar);
    done->setAccessibleName(tr("End Editing"));
    tools->addWidget(m_toTitle);
    tools->addWidget(m_toNotes);
    tools->addStretch();
    tools->addWidget(done);
    // Starts hidden; the state observer shows it while the title or the notes are the focused
    // field.
    m_textToolbar->hide();
    texts->addWidget(m_textToolbar);
    column->addLayout(texts);
    column->addWidget(divider(panel));

    // The rows get a host of their own so that rebuildRows() can clear them without touching the
    // text fields above.
    m_rowsHost = new QWidget(panel);
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(12);
    column->addWidget(m_rowsHost);
    column->addStretch();

    // The view's focus follows the state's; a field the user clicks into is told to the state.
    connect(m_focus, &FocusBinding::valueChanged, this, [this](const QString& value) {
        // Loss of the keyboard is not passed on: a row that opens a picker drops the text focus,
        // and the state's field must not be cleared by that.
        if (value.isEmpty())
            return;
        // The comparison with the state stops an echo, since the state's own change of field also
        // arrives here through m_focus.
        for (EditorField field : {EditorField::title, EditorField::notes, EditorField::startTime, EditorField::endTime})
            if (rawValue(field) == value && m_store->focusedField != field)
                send(F::SetFocusedField{field});
    });
    m_store.onChange(this, [](const F::State& s) { return s.focusedField; },
                     [this](const std::optional<EditorField>& field) {
                         m_focus->setValue(field ? rawValue(*field) : QString());
                     });
    // What reaches the stored task from elsewhere (another device, another
    // editor) shows here; a task switched to starts from the copy given.
    const arch::Shared<arch::IdentifiedArray<TaskDo>> allTasks = SharedKey::allTasks();
    const arch::IdentifiedArray<TaskDo> tasks = allTasks.value();
    const TaskDo* stored = tasks.byId(m_store->task.id);
    // A task not in the stored list yet starts from the editor's own copy as its baseline.
    m_stored = stored ? *stored : m_store->task;
    m_store.onChange(this, [](const F::State& s) { return s.task.id; }, [this](const QString&) {
        // The baseline moves with the task. With the old one, the next change of the stored list
        // would hand over another task's copy as the previous value.
        m_stored = m_store->task;
        // Another task's texts, whatever holds the keyboard: the last task's title must not
        // stay in a field the keyboard is about to enter.
        m_title->setText(m_store->task.title);
        m_notes->setText(m_store->task.notes);
        // The panel is kept for the next task (a new one made while it was open): a task
        // without a title is named first, as when the panel appears.
        if (m_appeared && m_store->task.title.isEmpty())
            focusTitle();
    });
    // Called with the whole list; followStored() picks out this task.
    allTasks.observe(this, [this](const arch::IdentifiedArray<TaskDo>& all) { followStored(all); });
    // The observer compares the tuple its selector returns, so a new piece of state shown in the
    // rows or used to choose a picker has to be added there.
    m_store.observe(
        this,
        [](const F::State& s) {
            // The optional picker states count by presence alone: a change inside an open picker
            // does not rebuild the rows under it.
            return std::make_tuple(s.task, s.focusedField, s.reminderString, s.isHoveringDelete, *s.allProjects,
                                   s.projectSelectionState.has_value(), s.recurrenceSelectionState.has_value());
        },
        [this](const auto&) {
            // A field being typed in is left alone, since replacing its text would disturb the
            // caret. Comparing first avoids setting the same text again.
            if (!m_title->isFocused() && m_title->text() != m_store->task.title)
                m_title->setText(m_store->task.title);
            if (!m_notes->isFocused() && m_notes->text() != m_store->task.notes)
                m_notes->setText(m_store->task.notes);
            const auto field = m_store->focusedField;
            m_textToolbar->setVisible(field == EditorField::title || field == EditorField::notes);
            // The button leading to the field already being edited is disabled.
            m_toTitle->setEnabled(field != EditorField::title);
            m_toNotes->setEnabled(field != EditorField::notes);
            // Rows come before the picker, because a picker finds the row that opened it by name
            // among the current rows.
            rebuildRows();
            refreshPicker();
        });
}

void EditTaskView::followStored(const arch::IdentifiedArray<TaskDo>& tasks)
{
    const TaskDo* stored = tasks.byId(m_store->task.id);
    // A task missing from the list, deleted or not stored yet, is left as it is, and changes to
    // other tasks stop at the comparison.
    if (!stored || *stored == m_stored)
        return;
    // m_stored is updated before the action is sent, so a notification raised by that action finds
    // the two equal and ends here. The action carries both copies, which lets its handler tell
    // what changed in the store from what was edited here.
    TaskDo previous = std::exchange(m_stored, *stored);
    m_store.send(F::StoredTaskChanged{*stored, std::move(previous)});
}

// Wraps an action in a spring of 150, or 500 for the long form. Text edits and syncs with the
// stored task bypass it and call the store themselves.
void EditTaskView::send(F::Action action, bool longSpring)
{
    m_store.send(std::move(action), arch::Animation::spring(longSpring ? 500 : 150));
}

// Finds a row by its translated placeholder, which addRow() sets as the accessible name. Retired
// rows are not found, although their deletion is still pending, because they have been taken out
// of the host.
EditorButton* EditTaskView::row(const QString& placeholder) const
{
    for (EditorButton* button : m_rowsHost->findChildren<EditorButton*>())
        if (button->accessibleName() == placeholder)
            return button;
    return nullptr;
}

void EditTaskView::rebuildRows()
{
    // A control of the rows with the keyboard (the "All Day" switch just pressed) is made anew:
    // the panel holds the keyboard meanwhile, and the new control of that name takes it back.
    // Hiding the old one would hand it to the window's first control.
    QString focusedControl;
    // Focus inside the time selector is left out, as that widget survives the rebuild.
    if (QWidget* focus = QApplication::focusWidget();
        focus && m_rowsHost->isAncestorOf(focus) && !(m_timeSelector && m_timeSelector->isAncestorOf(focus))) {
        focusedControl = focus->accessibleName();
        // The host is also the marker for the end of this method: focus still on it there means
        // that nothing else has claimed the keyboard.
        m_rowsHost->setFocus(Qt::OtherFocusReason);
    }
    // The time fields live on across rebuilds, so that typing in them keeps its focus.
    if (m_timeSelector)
        m_timeSelector->hide();
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // Deletes the layout's item and keeps the widget, which placeTimeSelector() may add again.
        if (item->widget() && item->widget() == m_timeSelector) {
            delete item;
            continue;
        }
        // Out of the panel at once; deleted later, since a row's own click may be what rebuilds them.
        auto retire = [](QWidget* widget) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        };
        if (QWidget* widget = item->widget())
            retire(widget);
        else if (QLayout* layout = item->layout()) {
            // Rows are nested layouts, and deleting a layout does not delete the widgets in it, so
            // they are retired one by one first.
            while (QLayoutItem* inner = layout->takeAt(0)) {
                if (inner->widget())
                    retire(inner->widget());
                delete inner;
            }
        }
        // For a nested row the item is the layout itself, so this frees it as well.
        delete item;
    }
    // The old switch is about to be deleted, and without a start date no new one takes its place.
    m_allDay = nullptr;
    const F::State& s = m_store.state();
    const TaskDo& task = s.task;
    const bool repeating = task.isRepeating.value_or(false);
    const auto focused = [&](EditorField field) { return s.focusedField == field; };
    // Used by rows that open a picker, so that no text field keeps the keyboard when the picker
    // appears.
    const auto dropFocus = [this] { m_focus->clear(); };
    // A screen reader hears the row's value ("Today", "12:00", "Inbox"), not only its placeholder.
    auto addRow = [&](EditorButton* button, const QString& placeholder, const std::optional<QString>& value) {
        button->setAccessibleName(placeholder);
        button->setAccessibleDescription(value.value_or(QString()));
        button->setParent(m_rowsHost);
        auto* padded = new QHBoxLayout;
        padded->setContentsMargins(8, 0, 8, 0);
        padded->addWidget(button);
        m_rows->addLayout(padded);
        // Shown at once rather than on the layout's next pass, so that a picker closing now
        // can hand the focus back to its row.
        if (m_rowsHost->isVisible())
            button->show();
    };
    auto addDivider = [&] { m_rows->addWidget(divider(m_rowsHost)); };

    // An unknown project id gives null; the row then shows no icon or title and falls back to
    // white.
    const Project* project = s.allProjects->byId(task.projectID);
    addRow(new EditorButton(true, std::nullopt, focused(EditorField::projectSelection),
                            project ? project->icon : QString(), project ? Theme::projectColor(*project) : Theme::colorFromHex("FFFFFF"),
                            tr("Project"), project ? project->title : QString(), {},
                            [this, dropFocus] { dropFocus(); send(F::ProjectFieldPressed{}); }),
           tr("Project"), project ? std::optional<QString>(project->title) : std::nullopt);
    addDivider();

    // A repeating task has neither a date nor a deadline row. Its reminder row stays, even without
    // a start date.
    if (!repeating) {
        const std::optional<QString> day =
            task.startDate ? std::optional<QString>(DateHelpers::relativeDayLabel(task.startDate->toQDateTime()))
                           : std::nullopt;
        addRow(new EditorButton(true, std::nullopt, focused(EditorField::startDate), QStringLiteral("calendar"),
                                std::nullopt, tr("Date"), day, [this] { send(F::ClearStartDateButtonTapped{}); },
                                [this, dropFocus] {
                                    dropFocus();
                                    // Pressing the row while its picker is open sends nothing, so
                                    // the picker stays.
                                    if (m_store->focusedField != EditorField::startDate)
                                        send(F::StartDateButtonTapped{});
                                }),
               tr("Date"), day);
        if (task.startDate) {
            auto* allDay = new QHBoxLayout;
            allDay->setContentsMargins(16, 6, 16, 6);
            allDay->setSpacing(8);
            // Copied into the switch's callback, which runs later, when the state may hold another
            // date.
            const Date start = *task.startDate;
            // The switch is the inverse of the stored flag: on means that the start has no time.
            auto* toggle = new AnimatedSwitch(!task.startDateIncludesTime, [this, start](bool on) {
                if (on) {
                    send(F::ClearTimeButtonTapped{});
                    return;
                }
                const auto zone = arch::dependency<arch::CalendarProvider>().timeZone;
                // Switching off gives the task an hour from noon on its start day: a start of
                // 08:30 becomes 12:00 to 13:00. Noon is taken in the calendar's time zone, and if
                // it cannot be formed the current moment serves instead.
                const Date noon = TaskTimeText::atTimeOfDay(start.toQDateTime(zone).date(), 12, 0, 0, zone)
                                      .value_or(Date::now());
                send(F::UpdateTaskTimes{noon, noon.addingTimeInterval(3600)});
            }, m_rowsHost);
            toggle->setAccessibleName(tr("All Day"));
            if (m_rowsHost->isVisible())
                toggle->show(); // at once, so that it can take the keyboard back
            m_allDay = toggle;
            auto* label = new QLabel(tr("All Day"), m_rowsHost);
            applyCustomFont(label, TextStyle::Body);
            allDay->addWidget(toggle);
            allDay->addWidget(label);
            allDay->addStretch();
            m_rows->addLayout(allDay);
        }
        // Both ends are needed. Otherwise the selector stays hidden, as it was left at the start
        // of the rebuild, and keeps its widgets for later.
        if (task.startDate && task.endDate)
            placeTimeSelector(*task.startDate, *task.endDate);
        addDivider();
    }
    // A reminder needs a moment to count from, which a start date or a repetition gives.
    if (task.startDate || repeating) {
        addRow(new EditorButton(true, std::nullopt, focused(EditorField::reminder), QStringLiteral("bell.badge"),
                                std::nullopt, tr("Reminder"), s.reminderString,
                                [this] { send(F::ClearReminderButtonTapped{}); },
                                [this, dropFocus] { dropFocus(); send(F::ReminderButtonTapped{}); }),
               tr("Reminder"), s.reminderString);
        addDivider();
    }
    if (!repeating) {
        const std::optional<QString> day =
            task.deadline ? std::optional<QString>(DateHelpers::relativeDayLabel(task.deadline->toQDateTime()))
                          : std::nullopt;
        addRow(new EditorButton(true, std::nullopt, focused(EditorField::deadline), QStringLiteral("flag.checkered"),
                                std::nullopt, tr("Deadline"), day, [this] { send(F::ClearDeadlineButtonTapped{}); },
                                [this, dropFocus] { dropFocus(); send(F::DeadlineButtonTapped{}, true); }),
               tr("Deadline"), day);
        addDivider();
    }
    // The second argument carries the rule's longer description, while its title is the value
    // shown and read out.
    addRow(new EditorButton(true, task.recurrence ? task.recurrence->description() : std::nullopt,
                            focused(EditorField::recurrence), QStringLiteral("repeat"), std::nullopt, tr("Repeat"),
                            task.recurrence ? std::optional<QString>(task.recurrence->title()) : std::nullopt,
                            [this] { send(F::ClearRepeatButtonTapped{}); },
                            [this, dropFocus] { dropFocus(); send(F::RecurrenceButtonTapped{}, true); }),
           tr("Repeat"), task.recurrence ? std::optional<QString>(task.recurrence->title()) : std::nullopt);
    addDivider();
    auto* deleteButton = new EditorDeleteButton(
        tr("Delete Task"), {32, 8, [] { return Theme::withOpacity(Theme::neutral(), 0.25); }},
        [this](bool hover) { send(F::DeleteButtonHovered{hover}); }, [this] { requestDelete(); }, m_rowsHost);
    // The button is new after a rebuild, so its hover look is restored from the state.
    deleteButton->setHovering(s.isHoveringDelete);
    m_delete = deleteButton;
    m_rows->addWidget(m_delete);
    // Goes back to a control of the same name that is visible, reachable by Tab and directly in
    // the host. If none is left, as when the row has gone, the host keeps the keyboard.
    if (!focusedControl.isEmpty() && QApplication::focusWidget() == m_rowsHost)
        for (QWidget* control : m_rowsHost->findChildren<QWidget*>())
            if (control->accessibleName() == focusedControl && (control->focusPolicy() & Qt::TabFocus)
                && !control->isHidden() && control->parentWidget() == m_rowsHost) {
                control->setFocus(Qt::OtherFocusReason);
                break;
            }
}

void EditTaskView::requestDelete()
{
    send(F::DeleteButtonTapped{}, true);
}

TimeSelectorView* EditTaskView::timeSelector() const
{
    // Tested relative to this view, so the answer is right even while the view itself is not on
    // screen. A selector kept but hidden counts as none.
    return m_timeSelector && m_timeSelector->isVisibleTo(this) ? m_timeSelector : nullptr;
}

void EditTaskView::placeTimeSelector(Date start, Date end)
{
    // Made once and then reused with new dates, which lets a rebuild leave its fields intact.
    if (!m_timeSelector) {
        m_timeSelector = new TimeSelectorView(
            m_focus, start, end,
            [this](Date reportedStart, Date reportedEnd) {
                const TaskDo& task = m_store->task;
                // Setting the dates below can make the selector report them back; equal values are
                // dropped, so that does not turn into another update.
                if (task.startDate != reportedStart || task.endDate != reportedEnd)
                    m_store.send(F::UpdateTaskTimes{reportedStart, reportedEnd});
            },
            m_rowsHost);
        connect(m_timeSelector, &TimeSelectorView::submitted, this, [this] { send(F::SetFocusedField{std::nullopt}); });
        m_timeSelector->setContentsMargins(8, 0, 8, 0);
    } else {
        m_timeSelector->setStartDate(start);
        m_timeSelector->setEndDate(end);
    }
    // rebuildRows() took it out of the layout and hid it, so both steps are needed for a reused
    // selector too.
    m_rows->addWidget(m_timeSelector);
    m_timeSelector->show();
}

void EditTaskView::refreshPicker()
{
    const F::State& s = m_store.state();
    const auto field = s.focusedField;
    // The focused field decides the picker. The start date and the deadline share the month, the
    // reminder and both times share the time list, which also needs a start date, and the project
    // and repeat pickers wait until their own state exists.
    Picker wanted = Picker::none;
    if (field == EditorField::startDate || field == EditorField::deadline)
        wanted = Picker::date;
    else if (field == EditorField::projectSelection)
        wanted = s.projectSelectionState ? Picker::project : Picker::none;
    else if (s.task.startDate
             && (field == EditorField::reminder || field == EditorField::startTime || field == EditorField::endTime))
        wanted = Picker::time;
    else if (field == EditorField::recurrence)
        wanted = s.recurrenceSelectionState ? Picker::recurrence : Picker::none;
    // Leaves an open picker of the same kind untouched, with its scroll position and focus. A
    // wanted picker whose widget is missing is tried again.
    if (wanted == m_picker && (wanted == Picker::none || m_pickerWidget))
        return;
    if (m_pickerWidget) {
        // The picker, or the card it stands on.
        QWidget* shown = m_pickerWidget->parentWidget() != this ? m_pickerWidget->parentWidget() : m_pickerWidget.data();
        // Deleted later rather than now, because a click inside the picker may be what led here.
        shown->hide();
        shown->setParent(nullptr);
        shown->deleteLater();
    }
    // Recorded even if no widget results below; the null m_pickerWidget then makes the next
    // refresh try again.
    m_picker = wanted;
    QWidget* picker = nullptr;
    switch (wanted) {
    case Picker::none:
        break;
    case Picker::date:
        // The month's state is a permanent part of the editor's state, so its scope needs no
        // check, unlike the two optional ones below.
        picker = new DatePickerView(
            m_store.scope<DatePickerFeature>(&F::State::datePickerState, arch::caseOf<F::Action, F::DatePickerAction>()),
            232, true, this);
        picker->setFixedWidth(240);
        break;
    case Picker::project:
        // Gives nothing when the optional state is empty, and the picker then stays null.
        if (auto child = m_store.scopeIf<ProjectSelectionFeature>(&F::State::projectSelectionState,
                                                                 arch::caseOf<F::Action, F::ProjectSelectionAction>())) {
            picker = new ProjectSelectionView(*child, this);
            picker->setFixedWidth(200);
            picker->setMaximumHeight(400);
        }
        break;
    case Picker::time: {
        // A reminder selects from the start date, like the start time does.
        const bool forEnd = field == EditorField::endTime;
        const std::optional<Date> selected = forEnd ? s.task.endDate : s.task.startDate;
        // The start date can be dereferenced here because the choice of the time picker above
        // required one.
        picker = new TimePickerView([this](Date date) { send(F::TimeSelected{date}); }, forEnd, *s.task.startDate,
                                    selected, this);
        break;
    }
    case Picker::recurrence:
        if (auto child = m_store.scopeIf<RecurrenceSelectionFeature>(
                &F::State::recurrenceSelectionState, arch::caseOf<F::Action, F::RecurrenceSelectionAction>())) {
            picker = new RecurrenceSelectionView(*child, this);
            picker->setFixedWidth(240);
            picker->setMaximumHeight(240);
        }
        break;
    }
    m_pickerWidget = picker;
    if (!picker)
        return;
    // The time and repeat lists draw their own card; the month and the project list stand on one.
    if (wanted == Picker::date || wanted == Picker::project)
        m_pickerColumn->insertWidget(0, new OverlayCard(picker, this));
    else
        m_pickerColumn->insertWidget(0, picker);
    // A picker opened from a row takes the focus and gives it back to that row; the times list
    // beside a typed start or end time leaves the focus in the time field.
    QString opener;
    // An empty field becomes the title, which has no opener. The start and end times fall to the
    // default as well.
    switch (field.value_or(EditorField::title)) {
    case EditorField::startDate: opener = tr("Date"); break;
    case EditorField::deadline: opener = tr("Deadline"); break;
    case EditorField::projectSelection: opener = tr("Project"); break;
    case EditorField::reminder: opener = tr("Reminder"); break;
    case EditorField::recurrence: opener = tr("Repeat"); break;
    default: break;
    }
    // The row is looked up when the focus goes back, not held as a pointer, since a rebuild in
    // between replaces it.
    if (!opener.isEmpty())
        new PopoverFocus(picker, [this, opener]() -> QWidget* { return row(opener); },
                         [this] { send(F::CloseSelectors{}); }, PopoverFocus::Outside::ownerHandles);
}

void EditTaskView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing the view again after it was hidden does not repeat the setup or pull the keyboard to
    // the title.
    if (m_appeared)
        return;
    m_appeared = true;
    // Has the state work out the texts derived from the task before the user edits anything.
    m_store.send(F::UpdateStartTimeString{});
    m_store.send(F::UpdateEndTimeString{});
    m_store.send(F::UpdateReminderString{});
    if (m_store->task.title.isEmpty())
        focusTitle();
}

// Sets the state's field, then the binding, then the input itself. The last step covers a binding
// that already held this value and so had no change to act on.
void EditTaskView::focusTitle()
{
    m_store.send(F::SetFocusedField{EditorField::title});
    // The state may have held the title already while the keyboard was elsewhere (on a row).
    m_focus->setValue(rawValue(EditorField::title));
    if (!m_title->input()->hasFocus())
        m_title->input()->setFocus(Qt::OtherFocusReason);
}

void EditTaskView::mousePressEvent(QMouseEvent* event)
{
    // Reached by presses that no child widget kept for itself: a click on an empty part of the
    // view closes an open picker.
    send(F::CloseSelectors{});
    QWidget::mousePressEvent(event);
}

void EditTaskView::keyPressEvent(QKeyEvent* event)
{
    // A picker beside the rows goes first (one opened from a row takes Escape itself).
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // With a picker open, the first Escape closes it and a second one asks the owner to close
        // the panel.
        if (m_picker != Picker::none)
            send(F::CloseSelectors{});
        else
            emit closeRequested();
        // Skipping the base class keeps the key event accepted, so Escape does not travel on to
        // the parent widgets.
        return;
    }
    QWidget::keyPressEvent(event);
}
