/*
 * Builds the editing panel for one calendar event and keeps it in step with a store. Input in the
 * widgets goes out as actions, and changes of the state come back through observers that set texts
 * or remake rows. The constructor creates the lasting fields once, plus empty host layouts whose
 * rows the rebuild methods clear and fill again. The focused field is shared state: it is mirrored
 * between the store and the focus binding, and it decides which floating side panel stands beside
 * the column. Remade rows land at the end of the window's tab chain, so the tab order is worked
 * out again after them.
 */
#include "Events/EventEditorView.h"

#include "Components/Base/TabOrder.h"

#include "Events/CalendarPickerView.h"
#include "Events/LocationSuggestionListView.h"
#include "Events/VideoPlatform.h"

#include "Arch/BuiltinDependencies.h"
#include "Components/Base/Divider.h"
#include "Components/Alert/AlertView.h"
#include "Components/Base/RoundedBackground.h"
#include "Components/DatePicker/DatePickerView.h"
#include "Components/Editor/EditorButton.h"
#include "Components/Editor/EditorPanel.h"
#include "Components/Editor/EditorTextField.h"
#include "Components/Editor/FocusBinding.h"
#include "Components/Editor/ResponseStatusSelector.h"
#include "Components/TimeFields/TimeSelectorView.h"
#include "Components/TimePicker/TimePickerView.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"
#include "Utilities/DateHelpers.h"

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using F = EventEditorFeature;

namespace {

QWidget* divider(QWidget* parent) { return new Divider(Qt::Horizontal, 0.5, parent); }

// Empties a layout by taking its first item until none is left, going down into nested layouts on
// the way. The layout itself stays and can be filled again at once, which is what the rebuild
// methods do right after the call.
void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Out of the panel at once, deleted later: a row's own click may be what rebuilds it.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Without a parent the old widget is no longer found by searches through the controls,
            // so attendeeNames does not report guests of a row that is only waiting to be deleted.
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // The nested layout must be emptied before the delete below, because for a layout the
            // item is the layout object itself. For a widget the item is only a wrapper, and
            // deleting it leaves the widget to deleteLater.
            clear(inner);
        }
        delete item;
    }
}

// A floating side panel: its content on a rounded box.
class FloatingPanel : public QWidget {
public:
    FloatingPanel(QWidget* content, RoundedBackground background, int padding, QWidget* parent)
        : QWidget(parent), m_background(background)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(padding, padding, padding, padding);
        layout->addWidget(content);
        content->setParent(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The box is smaller than the widget: one pixel is left free at the left, top and right,
        // and five at the bottom. A widget of 100 by 50 gets a box of 98 by 44 starting at (1, 1).
        m_background.paint(p, QRectF(rect()).adjusted(1, 1, -1, -5));
    }

private:
    RoundedBackground m_background;
};

class JoinButton : public QPushButton {
public:
    explicit JoinButton(QWidget* parent) : QPushButton(tr("Join"), parent)
    {
        setAccessibleName(tr("Join"));
        setCursor(Qt::PointingHandCursor);
        applyCustomFont(this, TextStyle::Callout, QFont::Medium);
        // The size is measured from the label in the button's font, so the font has to be set
        // first. A label 22 pixels wide in a font 16 pixels high gives a button of 46 by 24.
        setFixedSize(fontMetrics().horizontalAdvance(text()) + 24, fontMetrics().height() + 8);
        setFlat(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The base class does not paint here, so the pressed look has to be drawn too: the fill
        // drops to 0.8 opacity while the button is held down.
        RoundedBackground{Theme::withOpacity(Theme::underWhite(Theme::customAccent()), isDown() ? 0.8 : 1.0), Theme::customBorder(), 0.5, 6,
                          false, false}
            .paint(p, QRectF(rect()));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The icon name for a guest's reply. No reply and a reply still awaited share the plain circle
// after the switch. There is no default case, so a compiler that checks switches can point out a
// status added later; colorFor has the same shape and needs the same change.
QString symbolFor(ResponseStatus status)
{
    switch (status) {
    case ResponseStatus::accepted: return QStringLiteral("checkmark.circle.fill");
    case ResponseStatus::declined: return QStringLiteral("xmark.circle.fill");
    case ResponseStatus::tentative: return QStringLiteral("questionmark.circle.fill");
    case ResponseStatus::none:
    case ResponseStatus::needsAction: break;
    }
    return QStringLiteral("circle.fill");
}

QColor colorFor(ResponseStatus status)
{
    switch (status) {
    case ResponseStatus::accepted: return Theme::customGreen();
    case ResponseStatus::declined: return Theme::customRed();
    case ResponseStatus::tentative: return Theme::customYellow();
    case ResponseStatus::none:
    case ResponseStatus::needsAction: break;
    }
    return Theme::customLightGray();
}

// The reply of the first guest marked as the user. The fallback of none covers an event without
// such a guest; rebuildPeople asks canReply first and so does not depend on it.
ResponseStatus ownReply(const Event& event)
{
    for (const Participant& attendee : event.attendees)
        if (attendee.isSelf)
            return attendee.status;
    return ResponseStatus::none;
}

// A reply goes to an online account's invitation; the local calendar folder
// keeps none, and without the user among the guests there is no one to answer.
bool canReply(const Event& event)
{
    return event.source.isGoogleCalendar()
           && std::any_of(event.attendees.begin(), event.attendees.end(),
                          [](const Participant& attendee) { return attendee.isSelf; });
}

// The day of the event in full, after "Today", "Yesterday" or "Tomorrow"
// when it is one of those: a weekday alone does not say which week.
QString dayText(const QDateTime& day, const QDateTime& now)
{
    const QLocale locale;
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // Shortens the names of weekday and month but keeps the locale's own order and punctuation.
    // The pattern "dddd, MMMM d, yyyy" becomes "ddd, MMM d, yyyy", which in English turns out as
    // "Wed, Mar 4, 2026".
    pattern.replace(QStringLiteral("dddd"), QStringLiteral("ddd")).replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    const QString date = locale.toString(day.date(), pattern);
    // Counts calendar days, not spans of 24 hours: from 23:50 to 00:10 the next day the offset is
    // 1, so the label applies. Both times must be in the same zone for this to hold, and
    // rebuildDateRow converts them with the same one.
    const qint64 offset = now.date().daysTo(day.date());
    if (offset < -1 || offset > 1)
        return date;
    return DateHelpers::relativeDayLabel(day, now) + QStringLiteral(", ") + date;
}

// The returned layout has no parent yet; the caller has to add it to another layout, which then
// owns it.
QHBoxLayout* padded(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 8, 0);
    row->addWidget(widget);
    return row;
}

// The focus keys the view mirrors: the fields that take the keyboard.
const EditorField mirroredFields[] = {EditorField::title, EditorField::notes, EditorField::link,
                                      EditorField::location, EditorField::startTime, EditorField::endTime};

} // namespace

// Reads the link opener, the clock and the time zone from the registered dependencies at the
// moment of the call. The view itself takes them as a parameter, so it can also be built with a
// fixed clock or zone.
EventEditorView::Environment EventEditorView::Environment::current()
{
    return {arch::dependency<arch::OpenURLProvider>(), arch::dependency<arch::DateProvider>(),
            arch::dependency<arch::CalendarProvider>().timeZone};
}

// The focus binding is created in the initializer list because the field options below hand it to
// the fields. Widgets are added in the order they appear on screen, and orderTabs repeats that
// order.
EventEditorView::EventEditorView(arch::Store<F> store, Environment environment, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_openURL(std::move(environment.openURL)),
      m_now(std::move(environment.now)), m_zone(environment.timeZone), m_focus(new FocusBinding(this))
{
    setAccessibleName(tr("Event Details"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    line->addStretch();
    m_sideColumn = new QVBoxLayout;
    m_sideColumn->setContentsMargins(0, 0, 0, 4);
    m_sideColumn->addStretch();
    line->addLayout(m_sideColumn);

    auto* scroll = new QScrollArea(this);
    scroll->setFixedWidth(248);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_details = new EditorPanelBackground(scroll);
    // The filter is what brings presses on the panel's ground to eventFilter, where they close the
    // side panels.
    m_details->installEventFilter(this);
    scroll->setWidget(m_details);
    line->addWidget(scroll);

    auto* outer = new QVBoxLayout(m_details);
    outer->setContentsMargins(0, 32, 0, 0);
    outer->setSpacing(0);
    m_controls = new QWidget(m_details);
    outer->addWidget(m_controls);
    outer->addStretch();
    auto* column = new QVBoxLayout(m_controls);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(12);

    auto* header = new QLabel(tr("Event Details"), m_controls);
    applyCustomFont(header, TextStyle::Headline);
    Theme::colorText(header, &Theme::customGray);
    header->setContentsMargins(16, 8, 16, 0);
    column->addWidget(header);

    const F::State& s = m_store.state();
    EditorTextField::Options title;
    title.field = rawValue(EditorField::title);
    title.focusState = m_focus;
    title.lineLimit = 3;
    title.placeholder = tr("Event Title");
    title.text = s.event.title;
    title.textColor = Theme::neutral;
    // The binding has already put the typed text into the state, so submitting gives up the focus
    // and then sends the state's own title as the action. The notes work the same way.
    title.onSubmit = [this] {
        send(F::SetFocusedField{std::nullopt});
        m_store.send(F::UpdateEventTitle{m_store->event.title});
    };
    m_title = new EditorTextField(title, m_controls);
    EditorTextField::Options notes;
    notes.field = rawValue(EditorField::notes);
    notes.focusState = m_focus;
    notes.lineLimit = 5;
    notes.multiLine = true;
    notes.placeholder = tr("Notes");
    notes.text = s.event.notes;
    notes.textColor = Theme::customGray;
    notes.onSubmit = [this] {
        send(F::SetFocusedField{std::nullopt});
        m_store.send(F::UpdateEventNotes{m_store->event.notes});
    };
    m_notes = new EditorTextEditor(notes, m_controls);
    connect(m_title, &EditorTextField::textEdited, this,
            [this](const QString& text) { m_store.send(VEL_BINDING(F::State, event.title, text)); });
    connect(m_notes, &EditorTextField::textEdited, this,
            [this](const QString& text) { m_store.send(VEL_BINDING(F::State, event.notes, text)); });
    // Leaving a text field writes what it holds, as its submit does.
    connect(m_title, &EditorTextField::editingFinished, this,
            [this] { m_store.send(F::UpdateEventTitle{m_store->event.title}); });
    connect(m_notes, &EditorTextField::editingFinished, this,
            [this] { m_store.send(F::UpdateEventNotes{m_store->event.notes}); });
    // Long texts wrap or scroll inside the column rather than widen it.
    for (QWidget* field : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_notes)})
        field->setSizePolicy(QSizePolicy::Ignored, field->sizePolicy().verticalPolicy());
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->setContentsMargins(8, 0, 8, 0);
    texts->addWidget(m_title);
    texts->addWidget(m_notes);
    column->addLayout(texts);
    column->addWidget(divider(m_controls));

    m_calendarHost = new QVBoxLayout;
    m_calendarHost->setContentsMargins(8, 0, 8, 0);
    column->addLayout(m_calendarHost);
    column->addWidget(divider(m_controls));

    auto* times = new QVBoxLayout;
    times->setContentsMargins(8, 0, 8, 0);
    times->setSpacing(4);
    m_dateHost = new QVBoxLayout;
    m_dateHost->setContentsMargins(0, 0, 0, 0);
    times->addLayout(m_dateHost);
    m_times = new TimeSelectorView(m_focus, s.event.startDate, s.event.endDate,
                                   [this](Date start, Date end) {
                                       // Times equal to those in the state are dropped, so a
                                       // report that changes nothing does not cause another write
                                       // to the calendar.
                                       if (start == m_store->event.startDate && end == m_store->event.endDate)
                                           return;
                                       m_store.send(F::UpdateEventTimes{start, end});
                                   },
                                   m_controls);
    connect(m_times, &TimeSelectorView::submitted, this, [this] { send(F::SetFocusedField{std::nullopt}); });
    m_times->setSizePolicy(QSizePolicy::Ignored, m_times->sizePolicy().verticalPolicy());
    times->addWidget(m_times);
    column->addLayout(times);
    column->addWidget(divider(m_controls));

    m_linkHost = new QHBoxLayout;
    m_linkHost->setContentsMargins(8, 0, 8, 0);
    column->addLayout(m_linkHost);
    column->addWidget(divider(m_controls));

    m_peopleHost = new QVBoxLayout;
    m_peopleHost->setContentsMargins(0, 0, 0, 0);
    m_peopleHost->setSpacing(6);
    column->addLayout(m_peopleHost);
    column->addWidget(divider(m_controls));

    EditorTextField::Options location;
    location.clearButton = true;
    location.field = rawValue(EditorField::location);
    location.focusState = m_focus;
    location.icon = QStringLiteral("map");
    location.lineLimit = 3;
    location.placeholder = tr("Location");
    location.text = s.locationString;
    location.textColor = Theme::neutral;
    location.onClear = [this] { send(F::ClearLocationButtonTapped{}); };
    // Typed text is wrapped as a location with only a title and sent as a chosen suggestion, so a
    // typed place and a picked one take the same path through the reducer.
    location.onSubmit = [this] {
        send(F::LocationSuggestionListAction{LocationSuggestionListFeature::LocationSelected{
            StructuredLocation::withTitle(m_store->locationString)}});
        send(F::SetFocusedField{std::nullopt});
    };
    m_location = new EditorTextField(location, m_controls);
    m_location->setSizePolicy(QSizePolicy::Ignored, m_location->sizePolicy().verticalPolicy());
    connect(m_location, &EditorTextField::textEdited, this,
            [this](const QString& text) { m_store.send(VEL_BINDING(F::State, locationString, text)); });
    // Leaving the field keeps the typed place, as Return does; a click into the
    // suggestions chooses there instead.
    connect(m_location, &EditorTextField::editingFinished, this, [this] {
        // A click into the side panel moves the keyboard focus there, which is how it is told
        // apart from leaving the field. When no widget has the focus, the typed place is kept as
        // well.
        const QWidget* next = QApplication::focusWidget();
        if (!(m_sideWidget && next && m_sideWidget->isAncestorOf(next)))
            keepTypedLocation();
    });
    column->addLayout(padded(m_location));
    column->addWidget(divider(m_controls));

    m_deleteHost = new QVBoxLayout;
    m_deleteHost->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_deleteHost);

    // A field the user moves into is told to the state; the state's focus moves the view's.
    connect(m_focus, &FocusBinding::valueChanged, this, [this](const QString& value) {
        // Only the key of a mirrored field is passed on, and only if the state does not hold that
        // field already. Without the second check this handler and the one below would keep
        // answering each other.
        for (EditorField field : mirroredFields)
            if (rawValue(field) == value && m_store->focusedField != field)
                send(F::SetFocusedField{field});
    });
    m_store.onChange(this, [](const F::State& st) { return st.focusedField; },
                     [this](const std::optional<EditorField>& field) {
                         // The key stays empty for fields that have no keyboard input, such as the
                         // date and the calendar selection. Opening one of those pickers therefore
                         // clears the binding's value instead of leaving it on the last text
                         // field.
                         QString key;
                         if (field)
                             for (EditorField mirrored : mirroredFields)
                                 if (mirrored == *field)
                                     key = rawValue(*field);
                         m_focus->setValue(key);
                     });

    // By now the lasting fields and the hosts exist. The rebuild methods need their hosts, and
    // orderTabs, which they call, returns early until those fields are there.
    rebuildCalendarRow();
    rebuildDateRow();
    rebuildLinkRow();
    rebuildPeople();
    rebuildDeleteRow();
    refreshSidePanel();
    applyEditable();

    // The focused field is watched along with the event because the calendar and date rows are
    // drawn differently while their picker is open. The calendars are compared by content, as they
    // supply the row's name and colour and decide whether the event is editable. The link row is
    // left out on purpose: typing a title changes the event with each letter, and the link field
    // need not be remade for that.
    m_store.observe(this, [](const F::State& st) { return std::make_tuple(st.event, st.focusedField, *st.allCalendars); },
                    [this](const auto&) {
                        const F::State& st = m_store.state();
                        // A field being typed in is not overwritten, so the cursor and the
                        // unfinished text stay as they are. The comparison spares a field that
                        // already shows the state's text.
                        if (m_title->text() != st.event.title && !m_title->isFocused())
                            m_title->setText(st.event.title);
                        if (m_notes->text() != st.event.notes && !m_notes->isFocused())
                            m_notes->setText(st.event.notes);
                        m_times->setStartDate(st.event.startDate);
                        m_times->setEndDate(st.event.endDate);
                        rebuildCalendarRow();
                        rebuildDateRow();
                        rebuildPeople();
                        applyEditable();
                    });
    // Only a change of the platform image remakes the link row, since the image also decides
    // whether the Join button is there. Changes of the text alone go to the existing field below.
    m_store.onChange(this, [](const F::State& st) { return st.imageOnUrlField; },
                     [this](const std::optional<QString>&) { rebuildLinkRow(); });
    m_store.onChange(this, [](const F::State& st) { return st.urlString; }, [this](const QString& url) {
        if (m_link && m_link->text() != url && !m_link->isFocused())
            m_link->setText(url);
    });
    m_store.onChange(this, [](const F::State& st) { return st.locationString; }, [this](const QString& text) {
        if (m_location->text() != text && !m_location->isFocused())
            m_location->setText(text);
    });
    m_store.onChange(this, [](const F::State& st) { return st.isHoveringDelete; }, [this](bool hovering) {
        // The cast relies on rebuildDeleteRow, which stores an EditorDeleteButton in this member.
        // If that row gets another type, this line must change with it.
        if (auto* row = static_cast<EditorDeleteButton*>(m_delete))
            row->setHovering(hovering);
    });
    m_store.observe(this,
                    [](const F::State& st) {
                        // Of the location text only whether it is empty matters here, so the panel
                        // is reconsidered at the first letter and when the last one goes, not at
                        // each letter between. The text itself reaches an open list through the
                        // next observer.
                        return std::make_tuple(st.focusedField, st.locationString.isEmpty(),
                                               st.locationSuggestionListState.has_value(), st.event.calendarID);
                    },
                    [this](const auto&) { refreshSidePanel(); });
    m_store.onChange(this, [](const F::State& st) { return st.locationString; }, [this](const QString& text) {
        if (auto* list = locationList())
            list->setSearch(text);
    });
}

EventEditorView::~EventEditorView()
{
    // A place typed into the field as the panel closes is kept too.
    if (m_location->input()->hasFocus())
        keepTypedLocation();
    // Members are destroyed before the base class deletes the child widgets, so a field that loses
    // the focus during that deletion must no longer call a handler that uses the store.
    disconnect(m_location, &EditorTextField::editingFinished, this, nullptr);
    // The focus leaves the fields while the panel is taken down, after its store.
    disconnect(m_title, &EditorTextField::editingFinished, this, nullptr);
    disconnect(m_notes, &EditorTextField::editingFinished, this, nullptr);
}

// Sends the typed place as a chosen location, unless it is blank or already the event's location.
// A missing location counts as empty text. A field emptied by hand thus writes nothing here;
// removing the place goes through the clear action instead. The text is trimmed only for the test
// and is sent as typed.
void EventEditorView::keepTypedLocation()
{
    const QString typed = m_store->locationString;
    if (typed.trimmed().isEmpty() || typed == m_store->event.location.value_or(QString()))
        return;
    send(F::LocationSuggestionListAction{
        LocationSuggestionListFeature::LocationSelected{StructuredLocation::withTitle(typed)}});
}

// Sends an action with a spring animation of the given length. Text bindings and the writes of
// title, notes and times call the store directly and so are not animated.
void EventEditorView::send(F::Action action, int springMs)
{
    m_store.send(std::move(action), arch::Animation::spring(springMs));
}

// The list sits inside the floating box and its holder, so it is searched for among their
// descendants. The result is null while no side panel or a different one is open, and callers must
// check for that.
LocationSuggestionListView* EventEditorView::locationList() const
{
    return m_sideWidget ? m_sideWidget->findChild<LocationSuggestionListView*>() : nullptr;
}

// Finds the guests by the object name that rebuildPeople gives their labels, so both places must
// use the same name. While the view itself is not visible, the labels count whether or not they
// are shown.
QStringList EventEditorView::attendeeNames() const
{
    QStringList names;
    for (QLabel* label : m_controls->findChildren<QLabel*>(QStringLiteral("attendee")))
        if (label->isVisibleTo(m_controls) || !isVisible())
            names << label->text();
    return names;
}

void EventEditorView::applyEditable()
{
    // Whether the event is editable can change after the panel is built, for instance when its
    // calendar appears in the list or its access changes. The observer of the event and the
    // calendars therefore calls this again.
    const bool editable = m_store->isEditable();
    m_controls->setEnabled(editable);
    // A read-only panel still takes a click on its ground to close the side panels.
    m_controls->setAttribute(Qt::WA_TransparentForMouseEvents, !editable);
}

void EventEditorView::rebuildCalendarRow()
{
    clear(m_calendarHost);
    const F::State& s = m_store.state();
    const std::optional<UserCalendar> calendar = s.calendar();
    // An event whose calendar is not in the list still gets a row, with a white circle and "Error"
    // as its name. The third argument marks the row while the calendar picker is open.
    m_calendarRow = new EditorButton(true, std::nullopt, s.focusedField == EditorField::calendarSelection,
                                     QStringLiteral("circle.fill"),
                                     Theme::colorFromHex(calendar ? calendar->color : QStringLiteral("FFFFFF")),
                                     tr("Calendar"), calendar ? calendar->title : tr("Error"), {},
                                     [this] {
                                         m_focus->clear();
                                         send(F::CalendarFieldTapped{});
                                     },
                                     m_controls);
    m_calendarRow->setAccessibleName(tr("Calendar"));
    // An online event stays in its account's calendar.
    m_calendarRow->setEnabled(!s.event.source.isGoogleCalendar());
    m_calendarHost->addWidget(m_calendarRow);
    orderTabs();
}

// Remakes the date row from the event's times in the view's zone. The current time is read anew on
// each call, so "Today" and its neighbours are right as of the last rebuild.
void EventEditorView::rebuildDateRow()
{
    clear(m_dateHost);
    const F::State& s = m_store.state();
    const QTimeZone zone = m_zone;
    const QDateTime now = m_now().toQDateTime(zone);
    QString days = dayText(s.event.startDate.toQDateTime(zone), now);
    // An end on a later day (past midnight) says which: the time fields show times only.
    const QDateTime start = s.event.startDate.toQDateTime(zone);
    const QDateTime end = s.event.endDate.toQDateTime(zone);
    // An end at exactly midnight of the next day still belongs to the first day. From 22:00 to
    // 00:00 one day is shown; from 22:00 to 01:00 the second day is added; an end at midnight two
    // days later is added too. All-day events show only their start.
    if (!s.event.isAllDay && end.date() > start.date() && !(end.date() == start.date().addDays(1) && end.time() == QTime(0, 0)))
        days += QStringLiteral(" – ") + dayText(end, now);
    m_dateRow = new EditorButton(true, std::nullopt, s.focusedField == EditorField::startDate, QStringLiteral("calendar"),
                                 std::nullopt, tr("Date"), days, {},
                                 [this] {
                                     m_focus->clear();
                                     // While the date picker is open, a tap on the row sends no
                                     // second action.
                                     if (m_store->focusedField != EditorField::startDate)
                                         send(F::DatePickerButtonTapped{});
                                 },
                                 m_controls);
    m_dateRow->setAccessibleName(tr("Date"));
    m_dateHost->addWidget(m_dateRow);
    orderTabs();
}

void EventEditorView::rebuildLinkRow()
{
    // Must be read before the row is cleared, because hiding the old field takes its focus away.
    // The new field gets the focus back at the end, so typing can go on when the Join button
    // appears or goes in the middle of it.
    const bool hadFocus = m_link && m_link->isFocused();
    clear(m_linkHost);
    // The button is made again only when there is a platform image, so the pointer to the old one
    // must not stay behind. The link field is always replaced below.
    m_join = nullptr;
    const F::State& s = m_store.state();
    EditorTextField::Options link;
    link.clearButton = true;
    link.field = rawValue(EditorField::link);
    link.focusState = m_focus;
    link.icon = QStringLiteral("link");
    link.image = s.imageOnUrlField;
    link.lineLimit = 1;
    link.placeholder = tr("Link");
    link.text = s.urlString;
    link.textColor = Theme::neutral;
    link.onClear = [this] {
        // The observer of the link text skips a field that has the focus, so the field has to be
        // emptied here as well as in the state.
        m_link->setText(QString());
        m_store.send(VEL_BINDING(F::State, urlString, QString()));
    };
    link.onSubmit = [this] {
        send(F::SetFocusedField{std::nullopt});
        m_store.send(F::UpdateVideoCall{});
    };
    m_link = new EditorTextField(link, m_controls);
    m_link->setSizePolicy(QSizePolicy::Ignored, m_link->sizePolicy().verticalPolicy());
    // A link is one line that scrolls, not words broken at its slashes.
    m_link->input()->setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(m_link, &EditorTextField::textEdited, this,
            [this](const QString& text) { m_store.send(VEL_BINDING(F::State, urlString, text)); });
    m_linkHost->addWidget(m_link, 1);
    if (s.imageOnUrlField) {
        auto* join = new JoinButton(m_controls);
        connect(join, &QPushButton::clicked, this, &EventEditorView::openLink);
        m_linkHost->addWidget(join);
        m_join = join;
    }
    if (hadFocus)
        m_link->input()->setFocus();
    orderTabs();
}

void EventEditorView::openLink()
{
    // Only what stands in the field now, and only a meeting link of a known platform.
    const QString text = m_link ? m_link->text().trimmed() : QString();
    if (!videoPlatformIcon(text))
        return;
    // Strict parsing refuses a malformed link rather than repairing it: a space inside the text
    // makes the URL invalid, and nothing is opened.
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && m_openURL)
        m_openURL(url);
}

void EventEditorView::rebuildPeople()
{
    clear(m_peopleHost);
    // The selector was removed with the rows above, and the early return below may leave the event
    // without a new one.
    m_reply = nullptr;
    const F::State& s = m_store.state();
    for (const Participant& attendee : s.event.attendees) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(8);
        auto* icon = new QLabel(m_controls);
        icon->setPixmap(SymbolIcons::pixmap(symbolFor(attendee.status), colorFor(attendee.status), 14,
                                            devicePixelRatioF()));
        // The status is shown only by shape and colour, so the accessible name says it in words.
        icon->setAccessibleName(rawValue(attendee.status));
        auto* name = new QLabel(attendee.displayName.isEmpty() ? attendee.email : attendee.displayName, m_controls);
        name->setObjectName(QStringLiteral("attendee"));
        // Left to itself a label guesses whether its text is rich text. A guest's name that
        // contains markup is shown literally this way.
        name->setTextFormat(Qt::PlainText);
        applyCustomFont(name, TextStyle::Callout);
        name->setMinimumWidth(0);
        // The label's own width is ignored in the layout, so a long name or address cannot widen
        // the fixed column.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(icon);
        row->addWidget(name, 1);
        m_peopleHost->addLayout(row);
    }
    if (!canReply(s.event))
        return;
    m_reply = new ResponseStatusSelector(ownReply(s.event), [this](ResponseStatus status) {
        m_focus->clear();
        m_store.send(F::UpdateResponseStatus{status});
    }, m_controls);
    m_reply->setAccessibleName(tr("Reply"));
    m_peopleHost->addWidget(m_reply);
    orderTabs();
}

void EventEditorView::rebuildDeleteRow()
{
    clear(m_deleteHost);
    auto* row = new EditorDeleteButton(tr("Delete Event"), {30, 6, [] { return Theme::customGray(); }},
                              [this](bool hover) { send(F::DeleteButtonHovered{hover}); },
                              [this] { requestDelete(); },
                              m_controls);
    // The hover flag lives in the state, so a newly made row takes it from there rather than
    // starting unmarked.
    row->setHovering(m_store->isHoveringDelete);
    m_delete = row;
    m_deleteHost->addWidget(row);
    orderTabs();
}

QString EventEditorView::eventID() const
{
    return m_store->event.id;
}

// A repeating event first needs an answer to how many of its occurrences go, so it opens the
// confirmation sheet. A single event is deleted without a question, with a slower animation of 500
// ms.
void EventEditorView::requestDelete()
{
    if (m_store->event.recurringEventId) {
        confirmDeletion();
        return;
    }
    send(F::DeleteButtonTapped{}, 500);
}

void EventEditorView::confirmDeletion()
{
    // A second request while the sheet is up must not open another one over it.
    if (m_confirmation)
        return;
    // Goes back to the option that the sheet shows as selected at first. Otherwise a wider choice
    // from an earlier, cancelled sheet would still apply when the user confirms without touching
    // the options.
    m_selectedDeletionOption = RecurringDeletionOption::thisEvent;
    const Event& event = m_store->event;
    auto* scopes = new RecurringEventDeletionView(event.source.isGoogleCalendar() ? RecurringEventSource::googleCalendar
                                                                                  : RecurringEventSource::appleCalendar,
                                                  RecurringDeletionOption::thisEvent,
                                                  [this](RecurringDeletionOption option) {
                                                      m_selectedDeletionOption = option;
                                                  });
    auto* alert = new AlertView(tr("Delete repeating \"%1\" event?").arg(event.title), std::nullopt,
                                AlertAction{tr("Delete event"), AlertActionStyle::destructive,
                                            [this] {
                                                m_store.send(F::DeleteRecurringButtonTapped{m_selectedDeletionOption});
                                            }},
                                {}, scopes);
    m_confirmation = AlertView::present(alert, this);
    // The sheet belongs to this panel: it goes when the panel goes.
    connect(this, &QObject::destroyed, m_confirmation, &QDialog::reject);
}

// Works out from the focused field which side panel is wanted, then replaces the present one if it
// differs. Focus on the title, notes or link wants none, and the location list also needs some
// typed text and its own state.
void EventEditorView::refreshSidePanel()
{
    const F::State& s = m_store.state();
    const std::optional<EditorField> field = s.focusedField;
    SidePanel wanted = SidePanel::none;
    if (field == EditorField::startDate)
        wanted = SidePanel::date;
    else if (field == EditorField::startTime || field == EditorField::endTime)
        wanted = SidePanel::time;
    else if (field == EditorField::location && !s.locationString.isEmpty() && s.locationSuggestionListState)
        wanted = SidePanel::location;
    else if (field == EditorField::calendarSelection)
        wanted = SidePanel::calendar;
    // The time panel is made anew when it changes from the start to the end.
    const std::optional<EditorField> panelField = wanted == SidePanel::time ? field : std::nullopt;
    // A panel that is still the right one is left alone, so its view keeps what it holds. Going
    // from the start time to the end time keeps the kind of panel but changes the field, and so
    // makes a new one. A wanted panel that has no widget yet is tried again.
    if (wanted == m_panel && panelField == m_panelField && (wanted == SidePanel::none || m_sideWidget))
        return;
    m_panelField = panelField;
    // Taken down in the same way as in clear: a click inside the panel may be what closes it, so
    // its widgets must outlive that click.
    if (m_sideWidget) {
        m_sideWidget->hide();
        m_sideWidget->setParent(nullptr);
        m_sideWidget->deleteLater();
    }
    m_panel = wanted;
    const RoundedBackground floating{Theme::overlayBackground(), Theme::customBorder(), 0.5, 12, false, false};
    QWidget* content = nullptr;
    int top = 0;
    int padding = 0;
    RoundedBackground background = floating;
    switch (wanted) {
    case SidePanel::none:
        break;
    case SidePanel::date:
        content = new DatePickerView(
            m_store.scope<DatePickerFeature>(&F::State::datePickerState, arch::caseOf<F::Action, F::DatePickerAction>()),
            232, false);
        content->setFixedWidth(240);
        background = RoundedBackground{std::nullopt, Theme::customBorder(), 0.5, 8, false, true};
        top = 120;
        padding = 4;
        break;
    case SidePanel::time: {
        // The end picker gets the event's start as well as the selected end; for the start picker
        // both dates are the start.
        const bool forEnd = field == EditorField::endTime;
        content = new TimePickerView([this](Date date) { send(F::TimeSelected{date}); }, forEnd, s.event.startDate,
                                     forEnd ? s.event.endDate : s.event.startDate);
        top = 160;
        padding = 4;
        break;
    }
    case SidePanel::location:
        // The child store exists only while the state holds a suggestion list. Without it there is
        // no content, and the panel is treated as closed below.
        if (auto child = m_store.scopeIf<LocationSuggestionListFeature>(
                &F::State::locationSuggestionListState, arch::caseOf<F::Action, F::LocationSuggestionListAction>()))
            content = new LocationSuggestionListView(*child, new LocationService(), s.locationString);
        top = 200;
        break;
    case SidePanel::calendar:
        // An event moves only among the calendars of its own store.
        content = new CalendarPickerView(s.event.calendarID,
                                         [this](const QString& id) { send(F::CalendarSelected{id}); },
                                         s.event.source);
        content->setFixedSize(200, 400);
        top = 120;
        break;
    }
    if (!content) {
        m_sideWidget = nullptr;
        return;
    }
    auto* holder = new QWidget(this);
    auto* layout = new QVBoxLayout(holder);
    // The top margin lowers the box beside the column, by 120 pixels for the date and up to 200
    // for the location list. The holder carries that margin so that the painted box does not grow
    // with it.
    layout->setContentsMargins(0, top, 0, 0);
    layout->addWidget(new FloatingPanel(content, background, padding, holder));
    m_sideWidget = holder;
    // Index 0 puts the holder before the stretch added in the constructor, which then takes up the
    // space below it.
    m_sideColumn->insertWidget(0, holder);
}

void EventEditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again. The opening actions and the focus on
    // an empty title belong to the first time only; later they would pull the keyboard away from
    // where the user left it.
    if (m_appeared)
        return;
    m_appeared = true;
    m_store.send(F::UpdateEditor{});
    m_store.send(F::UpdateVideoCall{});
    if (m_store->event.title.isEmpty())
        m_focus->setValue(rawValue(EditorField::title));
}

bool EventEditorView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_details && event->type() == QEvent::MouseButtonPress)
        send(F::CloseSelectors{});
    // The press is noted but not consumed, so the panel background still handles it as usual.
    return QWidget::eventFilter(watched, event);
}

namespace {

// Adds the widget and then its descendants, as far as Tab can reach them. A widget with a focus
// proxy is left out because it passes the focus on to the proxy, which is a stop of its own if it
// accepts Tab.
void collectStops(QWidget* widget, QList<QWidget*>& stops)
{
    const auto stop = [](const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy(); };
    if (stop(widget))
        stops.append(widget);
    for (QWidget* part : widget->findChildren<QWidget*>())
        if (stop(part))
            stops.append(part);
}

// Walks the layout in item order, which for these rows is the order on screen. Spacers hold
// neither a widget nor a layout and are passed over.
void collectStops(QLayout* layout, QList<QWidget*>& stops)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget())
            collectStops(widget, stops);
        else if (QLayout* inner = item->layout())
            collectStops(inner, stops);
    }
}

} // namespace

void EventEditorView::orderTabs()
{
    // Rows made anew (the calendar, the date, the link, the reply, delete) come last in the
    // window's chain: Tab takes the controls in the order they are drawn.
    if (!m_title || !m_notes || !m_times || !m_location || !m_deleteHost)
        return;
    // The calls below follow the column from top to bottom. A new row or host in the constructor
    // needs its call at the same place here, or Tab will jump out of order. Among the collected
    // stops, one that was hidden or shown explicitly is left as it is; the loop shows only those
    // still waiting for the layout.
    QList<QWidget*> stops;
    collectStops(m_title, stops);
    collectStops(m_notes, stops);
    collectStops(m_calendarHost, stops);
    collectStops(m_dateHost, stops);
    collectStops(m_times, stops);
    collectStops(m_linkHost, stops);
    collectStops(m_peopleHost, stops);
    collectStops(m_location, stops);
    collectStops(m_deleteHost, stops);
    // A row made now is shown at once: until the layout's next pass shows it, Tab would pass it by.
    if (m_controls->isVisible())
        for (QWidget* stop : std::as_const(stops))
            if (stop->isHidden() && stop->parentWidget() && stop->parentWidget()->isVisible()
                && !stop->testAttribute(Qt::WA_WState_ExplicitShowHide))
                stop->show();
    // The first stop is the anchor and the rest are chained behind it, so a single stop leaves
    // nothing to order.
    if (stops.size() > 1)
        TabOrder::chainAfter(stops.first(), stops.mid(1));
}
