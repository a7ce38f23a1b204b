#pragma once

#include "Events/EventEditorFeature.h"

#include "Arch/Store.h"

#include <QDialog>
#include <QPointer>
#include <QTimeZone>
#include <QUrl>
#include <QWidget>

#include <functional>

class EditorButton;
class EditorTextField;
class FocusBinding;
class LocationSuggestionListView;

class QHBoxLayout;
class QVBoxLayout;
class ResponseStatusSelector;
class TimeSelectorView;

// The detail panel of one calendar event: title and notes, calendar, day and
// times, meeting link with "Join", attendees and the reply, location, and
// "Delete Event", in a column of 248 points; the side panel of the focused
// row (month, times, location suggestions, calendars) stands beside it.
// An event whose calendar cannot be written to, or is unknown, is shown
// read-only.
class EventEditorView : public QWidget {
    Q_OBJECT
public:
    // What the panel takes from its surroundings: the URL opener of "Join",
    // the clock and the zone of its day labels. A host that makes the panel
    // outside a dependency scope (in an observer) passes the values it took
    // when it was made itself.
    struct Environment {
        std::function<bool(const QUrl&)> openURL;
        std::function<Date()> now;
        QTimeZone timeZone;
        // From the dependency scope of the caller.
        static Environment current();
    };

    explicit EventEditorView(arch::Store<EventEditorFeature> store, Environment environment = Environment::current(),
                             QWidget* parent = nullptr);
    ~EventEditorView() override;

    enum class SidePanel { none, date, time, location, calendar };
    SidePanel shownPanel() const { return m_panel; }
    QWidget* sidePanel() const { return m_sideWidget; }
    LocationSuggestionListView* locationList() const;
    EditorTextField* titleField() const { return m_title; }
    EditorTextField* notesField() const { return m_notes; }
    EditorTextField* linkField() const { return m_link; }
    EditorTextField* locationField() const { return m_location; }
    EditorButton* calendarRow() const { return m_calendarRow; }
    EditorButton* dateRow() const { return m_dateRow; }
    TimeSelectorView* timeSelector() const { return m_times; }
    // The event edited, and what "Delete Event" does with it (a repeating one asks which).
    QString eventID() const;
    void requestDelete();
    QWidget* joinButton() const { return m_join; }
    QWidget* deleteRow() const { return m_delete; }
    ResponseStatusSelector* replySelector() const { return m_reply; }
    QWidget* detailsColumn() const { return m_details; }
    QWidget* controls() const { return m_controls; }
    QDialog* deleteConfirmation() const { return m_confirmation; }
    // The names shown in the attendee rows, in order.
    QStringList attendeeNames() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepTypedLocation();
    void send(EventEditorFeature::Action action, int springMs = 150);
    void rebuildCalendarRow();
    void rebuildDateRow();
    void rebuildLinkRow();
    void rebuildPeople();
    void rebuildDeleteRow();
    void orderTabs();
    void refreshSidePanel();
    void applyEditable();
    void openLink();
    void confirmDeletion();

    arch::Store<EventEditorFeature> m_store;
    std::function<bool(const QUrl&)> m_openURL;
    std::function<Date()> m_now;
    QTimeZone m_zone;
    FocusBinding* m_focus;
    QWidget* m_details;
    QWidget* m_controls;
    EditorTextField* m_title;
    EditorTextField* m_notes;
    EditorTextField* m_link = nullptr;
    EditorTextField* m_location;
    QVBoxLayout* m_calendarHost;
    QVBoxLayout* m_dateHost;
    QHBoxLayout* m_linkHost;
    QVBoxLayout* m_peopleHost;
    QVBoxLayout* m_deleteHost;
    EditorButton* m_calendarRow = nullptr;
    EditorButton* m_dateRow = nullptr;
    TimeSelectorView* m_times;
    QWidget* m_join = nullptr;
    QWidget* m_delete = nullptr;
    ResponseStatusSelector* m_reply = nullptr;
    QVBoxLayout* m_sideColumn;
    QPointer<QWidget> m_sideWidget;
    SidePanel m_panel = SidePanel::none;
    std::optional<EditorField> m_panelField;
    QPointer<QDialog> m_confirmation;
    RecurringDeletionOption m_selectedDeletionOption = RecurringDeletionOption::thisEvent;
    bool m_appeared = false;
};
