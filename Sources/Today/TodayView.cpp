/*
 * Builds the page for the current day and keeps it in line with its store. The constructor lays
 * out the header, summary slot, timeline and task list, then registers observers; from then on
 * state changes run refreshHeader or refreshEditors, and user input goes to the store as actions.
 * The timeline and the editors work on scopes of the page's store, the task list on a store of its
 * own. The day timer and window activation both lead to followDay, which replaces the list once
 * the date has moved on. Editors lie over the page outside its layout, so placeEventEditor sets
 * their geometry.
 */
#include "Today/TodayView.h"
#include "Components/Base/SteadyScrollBar.h"

#include "Data/Cloud/FirestoreClient.h"
#include "DaySummary/Card/SuggestionCardView.h"
#include "Pet/PetCardView.h"

#include "Arch/BackgroundTasks.h"
#include "Arch/BuiltinDependencies.h"
#include "Components/Base/Divider.h"
#include "Components/Base/RoundedBackground.h"
#include "Components/Base/WindowShortcuts.h"
#include "Components/Buttons/VelIconButton.h"
#include "Components/Editor/EditorOverlay.h"
#include "Components/Popover/Popover.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Notifications/NotificationManager.h"
#include "Planner/PlannerDay/PlannerDayView.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"
#include "Tasks/Editor/EditTaskView.h"
#include "Today/TodayTasks/DayTasksView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Goes with the selection actions; kListSpring goes with adding a task and closing an editor.
const arch::Animation kQuickSpring = arch::Animation::spring(150);
const arch::Animation kListSpring = arch::Animation::spring(500);
constexpr int kPadding = 16; // the default padding

// A card of the page: the rounded background, no border, no shadow.
class Card : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        RoundedBackground{Theme::customBackground(), Theme::customBorder(), 0.5, 12, false, false}.paint(p, QRectF(rect()));
    }
};

// The colour is fixed in the label's own palette and does not follow the theme by itself, so
// changeEvent calls this again for the card titles. The palette is copied first to keep its other
// roles.
void setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QLabel* cardTitle(const QString& text, QWidget* parent)
{
    auto* title = new QLabel(text, parent);
    // changeEvent finds the titles by this name to recolour them: the two strings must stay equal,
    // or the titles keep the old scheme's colour.
    title->setObjectName(QStringLiteral("todayCardTitle"));
    title->setTextFormat(Qt::PlainText);
    applyCustomFont(title, TextStyle::Headline, QFont::DemiBold);
    setTextColor(title, Theme::neutral());
    return title;
}

QWidget* divider(QWidget* parent)
{
    return new Divider(Qt::Horizontal, 1.0, parent);
}

// The Tasks card's option title: the chosen option and a chevron.
class OptionButton : public QAbstractButton {
public:
    explicit OptionButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(customFont(TextStyle::Headline, QFont::DemiBold));
        // The 22 pixels are the room paintEvent needs beside the text. With a title 60 wide the
        // hint is 82: the text may run to 64, and the chevron takes 68 to 80, which leaves 2 at
        // the edge. Change these numbers together with those in paintEvent, and keep the same font
        // in both.
        return QSize(metrics.horizontalAdvance(text()) + 22, metrics.height() + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(customFont(TextStyle::Headline, QFont::DemiBold));
        p.setPen(Theme::neutral());
        const QRectF area(rect());
        p.drawText(area.adjusted(0, 0, -18, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        SymbolIcons::paint(p, QRectF(area.right() - 14, area.center().y() - 6, 12, 12), QStringLiteral("chevron.down"),
                           Theme::customGray(), 10);
    }
};

} // namespace

// The first entry opens the greeting and the last one, when there are at least two, is added right
// after the nickname with no space. For the nickname X, {"Hi"} gives "Hi, X", {"Hi", "!"} gives
// "Hi, X!" and an empty list gives "Hello, X". Entries between the first and the last are not
// used.
QString TodayView::greeting(const QStringList& greetings, const QString& nickname)
{
    QString text = (greetings.isEmpty() ? QStringLiteral("Hello") : greetings.first()) + QStringLiteral(", ") + nickname;
    if (greetings.size() > 1)
        text += greetings.last();
    return text;
}

// The providers are read in the initialiser list because the body already needs them: both cards
// ask m_now for the day. m_dependencies keeps the values in force now, so that widgets made later,
// from a timer or an observer, can be built under the same ones.
TodayView::TodayView(arch::Store<TodayFeature> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_notifications(arch::dependency<NotificationManagerProvider>()),
      m_background(arch::dependency<arch::BackgroundTasksProvider>()), m_now(arch::dependency<arch::DateProvider>()),
      m_zone(arch::dependency<arch::CalendarProvider>().timeZone),
      m_firestore(arch::dependency<FirestoreClientProvider>()),
      m_dependencies(arch::derivedDependencies({})),
      m_eventEditorEnvironment(EventEditorView::Environment::current())
{
    // The page fills all of itself (paintEvent): nothing beneath it is painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(makeHeader());
    m_summarySlot = new QWidget(m_content);
    m_summarySlot->setObjectName(QStringLiteral("daySummaryCardSlot"));
    m_summarySlot->setAccessibleName(tr("Day summary"));
    // A layout made with a widget as its parent becomes that widget's layout and is owned by it,
    // so no pointer is kept; the next line reaches it through layout().
    new QVBoxLayout(m_summarySlot);
    m_summarySlot->layout()->setContentsMargins(kPadding, 0, kPadding, 0);
    column->addWidget(m_summarySlot);
    auto* cards = new QHBoxLayout;
    cards->setContentsMargins(kPadding, 0, kPadding, kPadding);
    cards->setSpacing(16);
    cards->addWidget(makeTimelineCard(), 1);
    cards->addWidget(makeTasksCard(), 1);
    column->addLayout(cards, 1);
    page->addWidget(m_content, 1);

    // Stays empty: it only holds kEditorWidth free in the page's layout while an editor is open,
    // so the cards shrink instead of being covered. The editors are children of the page itself
    // and are laid over this column.
    m_editorColumn = new QWidget(this);
    m_editorColumn->setFixedWidth(kEditorWidth);
    auto* editorLayout = new QVBoxLayout(m_editorColumn);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    page->addWidget(m_editorColumn);

    m_dayTimer = new QTimer(this);
    // Single shot, since the wait differs each time: followDay works out the next one on every
    // timeout.
    m_dayTimer->setSingleShot(true);
    connect(m_dayTimer, &QTimer::timeout, this, &TodayView::followDay);
    scheduleDayCheck();
    // Fills in texts, visibility and editors from the state as it is now. It needs the header, the
    // Tasks card's option button and the editor column, so it has to come after all of them are
    // made.
    refresh();
    m_store.observe(this,
                    [](const TodayFeature::State& s) {
                        // Of the summary only its existence is picked, because the card follows
                        // the content by itself.
                        return std::make_tuple(s.userInfo.value().nickname, s.showPet.value(), s.daySummary.value().has_value());
                    },
                    [this](const auto&) { refreshHeader(); });
    m_store.observe(this,
                    [](const TodayFeature::State& s) {
                        // The ids are part of the value because going from one event straight to
                        // another leaves both has_value() flags as they were; without the ids that
                        // switch would look like no change and the old event's panel would stay.
                        return std::make_tuple(s.taskEditorState.has_value(),
                                               s.taskEditorState ? s.taskEditorState->id : QString(),
                                               s.eventEditorState.has_value(),
                                               s.eventEditorState ? s.eventEditorState->event.id : QString());
                    },
                    [this](const auto&) { refreshEditors(); });
    m_store.onChange(this, [](const TodayFeature::State& s) { return s.selectedTasks.value(); },
                     [this](const QStringList&) { m_store.send(TodayFeature::OnSelectedTasksChange{}, kQuickSpring); });
    m_store.onChange(this, [](const TodayFeature::State& s) { return s.selectedEvents.value(); },
                     [this](const QStringList&) { m_store.send(TodayFeature::OnSelectedEventsChange{}, kQuickSpring); });
    // The open event editor follows its event's times in the shared file (the timeline moves and
    // resizes it): told of each change of the stored times, never of the editor's own, so an edit
    // in the editor is not taken back before its write lands.
    m_store.onChange(
        this,
        [](const TodayFeature::State& s) -> std::optional<std::tuple<Date, Date, bool>> {
            // With no event editor open there are no times to follow. The callback skips this
            // empty value, so closing the editor sends no action.
            if (!s.eventEditorState)
                return std::nullopt;
            return s.eventEditorState->storedTimes(SharedKey::allEvents().value());
        },
        [this](const auto& stored) {
            if (stored)
                m_store.send(TodayFeature::OnShownEventStored{});
        });
    // refreshHeader reads the display option from this shared value and not from the page's state,
    // so the header's store observer above does not cover it.
    TodayDisplayOptions::selected().observe(this, [this](const QString&) { refreshHeader(); });
    setAccessibleName(tr("Today"));
}

QWidget* TodayView::makeHeader()
{
    auto* header = new QWidget(m_content);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kPadding, 48, kPadding, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_greeting = new QLabel(header);
    m_greeting->setTextFormat(Qt::PlainText);
    Theme::colorText(m_greeting, &Theme::customGray);
    m_date = new QLabel(header);
    m_date->setTextFormat(Qt::PlainText);
    applyCustomFont(m_date, TextStyle::LargeTitle);
    texts->addWidget(m_greeting);
    texts->addWidget(m_date);
    row->addLayout(texts);
    row->addStretch(1);
    m_petSlot = new QWidget(header);
    m_petSlot->setObjectName(QStringLiteral("petCardSlot"));
    m_petSlot->setAccessibleName(tr("Pet"));
    new QVBoxLayout(m_petSlot);
    m_petSlot->layout()->setContentsMargins(0, 0, 0, 0);
    // The pet view is made whether or not the pet is shown; refreshHeader hides or shows the slot
    // around it, so turning the pet off and on keeps the same view.
    m_petSlot->layout()->addWidget(new PetCardView(m_petSlot));
    row->addWidget(m_petSlot, 0, Qt::AlignTop);
    return header;
}

QWidget* TodayView::makeTimelineCard()
{
    auto* card = new Card(m_content);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, kPadding, 0, 0);
    column->setSpacing(0);
    auto* title = cardTitle(tr("Timeline"), card);
    title->setContentsMargins(kPadding, 0, kPadding, 16);
    column->addWidget(title);
    column->addWidget(divider(card));
    m_timelineSlot = new QWidget(card);
    m_timelineSlot->setObjectName(QStringLiteral("timelineSlot"));
    m_timelineSlot->setAccessibleName(tr("Timeline"));
    new QVBoxLayout(m_timelineSlot);
    m_timelineSlot->layout()->setContentsMargins(0, 0, 0, 0);
    // A scope of the page's store: what the timeline sends arrives as a PlannerDayAction, and the
    // page can reach the timeline the same way, as followDay does with UpdateDay.
    auto day = m_store.scope<PlannerDayFeature>(&TodayFeature::State::plannerDayState,
                                                arch::caseOf<TodayFeature::Action, TodayFeature::PlannerDayAction>());
    m_timeline = new PlannerDayView(m_now(), day, m_timelineSlot);
    m_timelineSlot->layout()->addWidget(m_timeline);
    column->addWidget(m_timelineSlot, 1);
    return card;
}

QWidget* TodayView::makeTasksCard()
{
    auto* card = new Card(m_content);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(kPadding, 0, 12, 12);
    header->setSpacing(8);
    header->addWidget(cardTitle(tr("Tasks"), card));
    auto* option = new OptionButton(card);
    // Kept for refreshHeader, which gives the button its text and accessible name, and for
    // showDisplayOptions, which opens the popover at it. Until the first refresh the title is
    // empty.
    m_optionButton = option;
    connect(option, &QAbstractButton::clicked, this, [this] { showDisplayOptions(); });
    header->addWidget(option);
    header->addStretch(1);
    m_newTask = new VelIconButton(Qt::AlignTop | Qt::AlignRight, IconButtonStyle::expandable, std::nullopt, false,
                                  std::optional<QString>(QStringLiteral("plus")), tr("New Task"), std::nullopt,
                                  [this] { m_store.send(TodayFeature::AddTaskButtonTapped{}, kListSpring); }, card);
    m_newTask->setAccessibleName(tr("New Task"));
    // Qt maps Qt::CTRL to the Command key on macOS, so this one binding serves each platform's
    // usual shortcut.
    WindowShortcuts::bind(m_newTask, QKeySequence(Qt::CTRL | Qt::Key_N));
    header->addWidget(m_newTask);
    column->addLayout(header);
    column->addWidget(divider(card));
    m_tasksScroll = new QScrollArea(card);
    m_tasksScroll->setAccessibleName(tr("Task list"));
    // The list's one Tab stop is its current row: the area around it takes clicks only.
    m_tasksScroll->setFocusPolicy(Qt::ClickFocus);
    m_tasksScroll->setFrameShape(QFrame::NoFrame);
    m_tasksScroll->setWidgetResizable(true);
    m_tasksScroll->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, m_tasksScroll));
    m_tasksScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tasksScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must match the day the first list is made for: followDay compares with it, and a different
    // value would make the first check throw the new list away and build it again.
    m_shownDay = m_now().toQDateTime(m_zone).date();
    showDaysTasks();
    // The card shows through the list, in the colours of the scheme of the moment: nothing
    // between them fills a background of its own (a style sheet here would also keep the rows
    // from hearing of a scheme change).
    m_tasksScroll->setAutoFillBackground(false);
    m_tasksScroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_tasksScroll, 1);
    // The key that Mac keyboards label delete is Backspace to Qt, hence both keys. The context
    // limits them to focus in the scroll area or its children: in an editor, which is a child of
    // the page, Backspace deletes text and not the selected tasks.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}) {
        auto* trash = new QShortcut(key, m_tasksScroll);
        trash->setContext(Qt::WidgetWithChildrenShortcut);
        connect(trash, &QShortcut::activated, this, [this] { m_store.send(TodayFeature::DeleteKeyPressed{}); });
    }
    return card;
}

// May be called at any moment and as often as wanted: as long as the date in m_zone is still
// m_shownDay it only restarts the timer.
void TodayView::followDay()
{
    // Comes before the early return, as the timer is single shot: on an unchanged day the checks
    // would otherwise end here.
    scheduleDayCheck();
    const QDate today = m_now().toQDateTime(m_zone).date();
    if (today == m_shownDay)
        return;
    m_shownDay = today;
    {
        // DayTasksView reads its clock and time zone from the current dependencies when it is
        // made. This runs from a timer or a window event, outside the scope the page was built in,
        // so that scope is put back for the call.
        const arch::DependencyScope scope(m_dependencies);
        showDaysTasks();
    }
    refreshHeader();
    // The timeline keeps its widget and is told of the new day through the store, unlike the task
    // list, whose view is replaced.
    m_store.send(TodayFeature::PlannerDayAction{PlannerDayFeature::UpdateDay{m_now()}});
}

void TodayView::showDaysTasks()
{
    // The list's date is fixed in its state, so each day gets a new view. It is made without a
    // parent because setWidget below takes ownership, and m_tasks is moved to it before the old
    // view is deleted, so the member never points at a deleted one.
    m_tasks = new DayTasksView(arch::Store<DayTasksFeature>(DayTasksFeature::State(m_now())));
    // The scroll area fills its widget unless told after it takes it.
    m_tasksScroll->setWidget(m_tasks); // deletes the list of the day before
    m_tasks->setAutoFillBackground(false);
}

void TodayView::scheduleDayCheck()
{
    // At the next midnight, and at least each minute: a machine that slept past
    // midnight wakes with a timer that did not count the sleep.
    const QDateTime now = m_now().toQDateTime(m_zone);
    // The extra 500 ms puts the timeout just past midnight and not on its edge. At 23:59:30 the
    // wait is 30500 ms; at noon it would be 43200500 and is cut to 60000; 200 ms before midnight
    // it would be 700 and is raised to 1000, which also keeps early timeouts from following each
    // other closely. The upper limit makes the cast to int lossless.
    const qint64 toMidnight = now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0), m_zone)) + 500;
    m_dayTimer->start(int(std::clamp<qint64>(toMidnight, 1000, 60000)));
}

void TodayView::refresh()
{
    refreshHeader();
    refreshEditors();
}

void TodayView::refreshHeader()
{
    const TodayFeature::State& s = m_store.state();
    const QDateTime now = m_now().toQDateTime(m_zone);
    m_greeting->setText(greeting(m_greetings.currentGreetings(), s.userInfo.value().nickname));
    // The locale supplies the names of the day and month, but the order is fixed by the format: in
    // English, "Tue, 4 Mar".
    m_date->setText(QLocale().toString(now, QStringLiteral("ddd, d MMM")));
    m_petSlot->setVisible(s.showPet.value());
    const bool hasSummary = s.daySummary.value().has_value();
    // The card is made once a summary exists; it follows the shared summary itself from then on.
    if (hasSummary && !m_summaryCard) {
        // Happens once in the page's life. When the summary goes away the card stays and only its
        // slot is hidden, so a later summary finds the same card.
        m_summaryCard = new SuggestionCardView(m_firestore, nullptr, m_summarySlot);
        m_summarySlot->layout()->addWidget(m_summaryCard);
    }
    m_summarySlot->setVisible(hasSummary);
    const QString raw = TodayDisplayOptions::selected().value();
    auto* option = static_cast<QAbstractButton*>(m_optionButton);
    // A stored text that is no known option shows the title of today, in agreement with
    // DayTaskFilter, which treats such a text as "today".
    option->setText(TodayDisplayOptions::title(TodayDisplayOptions::fromRawValue(raw).value_or(TodayDisplayOption::today)));
    option->setAccessibleName(tr("Display option: %1").arg(option->text()));
    option->updateGeometry();
}

// Brings the panels in line with the state in a fixed order: remove what no longer belongs, make
// what is missing, then place what is left. At most one panel remains. If a task opens over an
// event, the event's panel goes although its state may stay set; once the task closes with that
// state still there, a new event panel is made.
void TodayView::refreshEditors()
{
    // Editors are made in an observer: their fields read the values the page was made with.
    const arch::DependencyScope scope(m_dependencies);
    const TodayFeature::State& s = m_store.state();
    const bool taskOpen = s.taskEditorState.has_value();
    if (!taskOpen && m_taskEditor) {
        m_taskEditor->hide(); // gone at once: no Tab or focus reaches it while it waits to be deleted
        // Not deleted at once, as the change may come from the editor's own closeRequested signal,
        // whose sender is still running. The pointer is cleared right away so that the code below
        // can make a new editor in the same pass.
        m_taskEditor->deleteLater();
        m_taskEditor = nullptr;
        m_editorTaskId.clear();
    }
    if (taskOpen && !m_taskEditor) {
        // The result is used without a test because taskOpen was read from the same state in this
        // call. An editor already there is kept even when the task id changes; only m_editorTaskId
        // is updated then.
        auto editorStore = m_store.scopeIf<TaskEditorFeature>(&TodayFeature::State::taskEditorState,
                                                             arch::caseOf<TodayFeature::Action, TodayFeature::TaskEditorAction>());
        // Over the kept column at the trailing edge, as the event editor: a picker that opens
        // beside the rows widens the panel into the page, never past the window's edge.
        m_taskEditor = new EditTaskView(*editorStore, this);
        // The editors lie above the page: a click on a panel's empty space is no click on the page.
        m_taskEditor->setAttribute(Qt::WA_NoMousePropagation);
        connect(m_taskEditor, &EditTaskView::closeRequested, this,
                [this] { m_store.send(TodayFeature::CloseEditor{}, kListSpring); });
        // Lets the page's eventFilter see the panel's layout requests, and so follow its width.
        m_taskEditor->installEventFilter(this);
        EditorOverlay::attach(this, m_taskEditor, [this] { m_store.send(TodayFeature::CloseEditor{}, kListSpring); });
        m_taskEditor->show();
    }
    if (m_taskEditor)
        m_editorTaskId = s.taskEditorState->id;
    // The task editor wins when both are open; a newly selected event gets a fresh panel.
    const bool eventShown = !taskOpen && s.eventEditorState.has_value();
    const QString eventID = s.eventEditorState ? s.eventEditorState->event.id : QString();
    // The panel goes when no event is to be shown or when it was made for another one. The task
    // editor is not compared by id in this way.
    if (m_eventEditor && (!eventShown || m_eventEditorID != eventID)) {
        m_eventEditor->hide();
        m_eventEditor->deleteLater();
        m_eventEditor = nullptr;
    }
    if (eventShown && !m_eventEditor) {
        // With no scope to be had no panel is made, and m_eventEditor stays null for the next
        // refresh to try again.
        if (auto child = m_store.scopeIf<EventEditorFeature>(
                &TodayFeature::State::eventEditorState,
                arch::caseOf<TodayFeature::Action, TodayFeature::EventEditorAction>())) {
            m_eventEditor = new EventEditorView(*child, m_eventEditorEnvironment, this);
            m_eventEditorID = eventID;
            m_eventEditor->setAttribute(Qt::WA_NoMousePropagation);
            m_eventEditor->installEventFilter(this);
            EditorOverlay::attach(this, m_eventEditor,
                                  [this] { m_store.send(TodayFeature::CloseEditor{}, kListSpring); });
            m_eventEditor->show();
        }
    }
    // Tests the raw state and not eventShown: the column is needed for either editor, also while a
    // task hides an open event.
    m_editorColumn->setVisible(taskOpen || s.eventEditorState.has_value());
    // The panels are in no layout, so a new one gets its place from this call.
    placeEventEditor();
}

void TodayView::placeEventEditor()
{
    // At the trailing edge over the kept column, as wide as its open side panel needs.
    for (QWidget* editor : {static_cast<QWidget*>(m_taskEditor), static_cast<QWidget*>(m_eventEditor)}) {
        if (!editor)
            continue;
        // The panel is at least kEditorWidth wide and grows with its size hint, but the page's
        // width has the last word: on a page 900 wide a hint of 1200 gives a width of 900, and the
        // left edge lands at 0 instead of at -300.
        const int w = std::min(width(), std::max(kEditorWidth, editor->sizeHint().width()));
        editor->setGeometry(width() - w, 0, w, height());
        // Later siblings, such as a panel made since, would otherwise lie on top.
        editor->raise();
    }
}

void TodayView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeEventEditor();
}

// Only watches: every event goes on to its receiver. The placing is queued so that the panel has
// handled its layout request, and its size hint is up to date, before placeEventEditor reads it.
bool TodayView::eventFilter(QObject* watched, QEvent* event)
{
    // A side panel opening or closing changes the editor's width.
    if ((watched == m_eventEditor || watched == m_taskEditor) && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, [this] { placeEventEditor(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void TodayView::showDisplayOptions()
{
    // Goes first because scopeIf below reads the state this action leaves; if that holds no
    // selector, no popover opens.
    m_store.send(TodayFeature::TitleButtonTapped{});
    auto selector = m_store.scopeIf<TodayDisplayOptionSelectorFeature>(
        &TodayFeature::State::displayOptionSelectorState,
        arch::caseOf<TodayFeature::Action, TodayFeature::DisplayOptionSelectorAction>());
    if (!selector)
        return;
    auto* popup = new Popover(m_optionButton, tr("Display options"));
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(12, 12, 12, 12);
    // The selector's callback may run after the popover is deleted. The guard is null by then and
    // the call does nothing, where a plain pointer would dangle.
    QPointer<QFrame> guard(popup);
    auto* view = new TodayDisplayOptionSelectorView(*selector, [guard] {
        if (guard)
            guard->close();
    }, popup);
    view->setFixedWidth(240);
    layout->addWidget(view);
    m_optionPopup = popup;
    popup->popUp(QPoint(0, m_optionButton->height() + 4));
}

void TodayView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_store.send(TodayFeature::OnAppear{});
    // The question is asked each time the page appears; the answer only prints.
    auto manager = m_notifications;
    // The task gets its own copy of the manager and does not capture the page, which may be gone
    // before the user answers.
    m_background->run(arch::TaskPriority::utility, QStringLiteral("notificationAuthorization"),
                      [manager]() -> QCoro::Task<> {
                          bool granted = false;
                          // A failed request is printed and leaves granted false, so it ends like
                          // a refusal.
                          try {
                              granted = co_await manager->center->requestAuthorization();
                          } catch (const std::exception& error) {
                              printLine(QString::fromUtf8(error.what()));
                          }
                          if (granted)
                              printLine(QStringLiteral("Notifications set!"));
                      });
}

// Qt hands a press that a child ignores to its parent, so blank parts inside the page's children
// can end up here too. The editor panels stop this with WA_NoMousePropagation; without it a click
// on their empty space would close them.
void TodayView::mousePressEvent(QMouseEvent* event)
{
    // A click that no control took.
    if (event->button() == Qt::LeftButton)
        m_store.send(TodayFeature::CloseEditor{}, kListSpring);
    QWidget::mousePressEvent(event);
}

// Qt passes WindowActivate from the window down to its children, so the page hears it without
// being the window itself.
bool TodayView::event(QEvent* event)
{
    // Back at the window, perhaps on another day.
    if (event->type() == QEvent::WindowActivate)
        followDay();
    return QWidget::event(event);
}

// The card titles need this because their colour is stored in a palette. The cards, the option
// button and the page's background read the theme each time they paint.
void TodayView::changeEvent(QEvent* event)
{
    // The theme's colours follow the appearance.
    if (event->type() == QEvent::PaletteChange)
        for (QLabel* title : findChildren<QLabel*>(QStringLiteral("todayCardTitle")))
            setTextColor(title, Theme::neutral());
    QWidget::changeEvent(event);
}

// WA_OpaquePaintEvent makes this fill a duty: Qt does not clear the area first, so any part of the
// rectangle left out would show stale pixels.
void TodayView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::customSecondaryBackground());
}
