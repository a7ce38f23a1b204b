#pragma once

#include "Arch/Store.h"
#include "DaySummary/Assistant/GreetingsManager.h"
#include "Events/EventEditorView.h"
#include "Today/TodayFeature.h"

#include <QDate>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QTimer;
class DayTasksView;
class EditTaskView;
class PlannerDayView;
class NotificationManager;
class QLabel;
class QScrollArea;
class VelIconButton;
namespace arch {
class BackgroundTasks;
}

// The Today page: the greeting and date with the pet card's place, the
// day-summary card's place, and the Timeline and Tasks cards side by side;
// the open editor's panel on the trailing side with its column kept free.
class TodayView : public QWidget {
    Q_OBJECT
public:
    explicit TodayView(arch::Store<TodayFeature> store, QWidget* parent = nullptr);

    static constexpr int kEditorWidth = 248;

    // The greeting for a list of greeting texts: its first entry (or "Hello"),
    // ", ", the nickname, and the last entry when the list holds more than one.
    static QString greeting(const QStringList& greetings, const QString& nickname);

    const arch::Store<TodayFeature>& store() const { return m_store; }
    QLabel* greetingLabel() const { return m_greeting; }
    QLabel* dateLabel() const { return m_date; }
    VelIconButton* newTaskButton() const { return m_newTask; }
    QWidget* displayOptionButton() const { return m_optionButton; }
    QFrame* displayOptionPopup() const { return m_optionPopup; }
    DayTasksView* tasksList() const { return m_tasks; }
    QWidget* contentColumn() const { return m_content; }
    QWidget* editorColumn() const { return m_editorColumn; }
    EditTaskView* taskEditor() const { return m_taskEditor; }
    // The event editor: over the page at its trailing edge while an event is
    // selected alone and no task editor is open; its own side panels stand
    // to its left, over the content.
    EventEditorView* eventEditor() const { return m_eventEditor; }
    // Where the pet card goes (shown while "showPet" holds).
    QWidget* petCardSlot() const { return m_petSlot; }
    // Where the day-summary card goes (shown while a summary exists).
    QWidget* daySummaryCardSlot() const { return m_summarySlot; }
    // The Timeline card's body: the planner's day column for today.
    QWidget* timelineSlot() const { return m_timelineSlot; }
    PlannerDayView* timeline() const { return m_timeline; }

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshHeader();
    // Moves the header, the list and the timeline on to a new day, if it is one.
    void followDay();
    void scheduleDayCheck();
    // A new list of the day's tasks in the scroll area.
    void showDaysTasks();
    void refreshEditors();
    void placeEventEditor();
    void showDisplayOptions();
    QWidget* makeHeader();
    QWidget* makeTimelineCard();
    QWidget* makeTasksCard();

    arch::Store<TodayFeature> m_store;
    std::shared_ptr<NotificationManager> m_notifications;
    std::shared_ptr<arch::BackgroundTasks> m_background;
    std::function<Date()> m_now;
    QTimeZone m_zone;
    std::shared_ptr<class FirestoreClient> m_firestore;
    arch::DependencyValues m_dependencies; // of the page's maker
    // Taken while the page is built: the editor is made later, in an observer.
    EventEditorView::Environment m_eventEditorEnvironment;
    GreetingsManager m_greetings;
    QPointer<QWidget> m_summaryCard;
    QWidget* m_content = nullptr;
    QWidget* m_editorColumn = nullptr;
    QLabel* m_greeting = nullptr;
    QLabel* m_date = nullptr;
    QWidget* m_petSlot = nullptr;
    QWidget* m_summarySlot = nullptr;
    QWidget* m_timelineSlot = nullptr;
    PlannerDayView* m_timeline = nullptr;
    VelIconButton* m_newTask = nullptr;
    QWidget* m_optionButton = nullptr;
    QPointer<QFrame> m_optionPopup;
    DayTasksView* m_tasks = nullptr;
    QDate m_shownDay;
    QTimer* m_dayTimer = nullptr;
    QScrollArea* m_tasksScroll = nullptr;
    EditTaskView* m_taskEditor = nullptr;
    QString m_editorTaskId;
    EventEditorView* m_eventEditor = nullptr;
    QString m_eventEditorID;
};
