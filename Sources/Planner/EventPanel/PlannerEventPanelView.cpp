/*
 * Builds a fixed-width column of a close button and three labels and fills the labels from the
 * store's event. The constructor makes the widgets once and registers the observer; render writes
 * all the texts, and the text getters read them back from the labels. The close button sends an
 * action and hides nothing itself.
 */
#include "Planner/EventPanel/PlannerEventPanelView.h"

#include "Arch/BuiltinDependencies.h"
#include "Components/Buttons/VelIconButton.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

PlannerEventPanelView::PlannerEventPanelView(arch::Store<PlannerEventPanelFeature> store, QWidget* parent)
    : QFrame(parent), m_store(std::move(store)), m_zone(arch::dependency<arch::CalendarProvider>())
{
    setAccessibleName(tr("Event"));
    setFixedWidth(248);
    // Without this the Window colour that render puts in the palette would not be painted.
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    auto* close = new VelIconButton(Qt::AlignTop | Qt::AlignRight, IconButtonStyle::iconOnly, std::nullopt, false,
                                    std::optional<QString>(QStringLiteral("xmark")), tr("Close"), std::nullopt,
                                    [this] { m_store.send(PlannerEventPanelFeature::CloseButtonTapped{}); }, this);
    close->setAccessibleName(tr("Close"));
    layout->addWidget(close, 0, Qt::AlignRight);
    // Goes through the addresses of the members, so one loop both creates the labels and fixes
    // their order from top to bottom. Plain text format makes a title such as "<b>x</b>" appear
    // literally.
    for (QLabel** label : {&m_title, &m_time, &m_calendar}) {
        *label = new QLabel(this);
        (*label)->setTextFormat(Qt::PlainText);
        (*label)->setWordWrap(true);
        layout->addWidget(*label);
    }
    m_title->setFont(customFont(TextStyle::Title3, QFont::Medium));
    m_time->setFont(customFont(TextStyle::Body));
    m_calendar->setFont(customFont(TextStyle::Caption));
    layout->addStretch(1);
    // Comes after the labels are created, because render dereferences all three.
    m_store.observe(this, [](const PlannerEventPanelFeature::State& s) { return s.event; },
                    [this](const Event&) { render(); });
}

void PlannerEventPanelView::render()
{
    const auto& calendar = m_zone;
    const Event& event = m_store->event;
    m_title->setText(event.title.isEmpty() ? tr("New Event") : event.title);
    // Both ends are turned into wall-clock time in the zone kept since construction.
    const QDateTime start = event.startDate.toQDateTime(calendar.timeZone);
    const QDateTime end = event.endDate.toQDateTime(calendar.timeZone);
    m_time->setText(event.isAllDay ? calendar.locale.toString(start, QStringLiteral("EEEE d MMMM"))
                                   : calendar.locale.toString(start, QStringLiteral("EEEE d MMMM, HH:mm")) + QStringLiteral(" – ")
                                         + end.toString(QStringLiteral("HH:mm")));
    // The local list keeps the pointer from byId valid while the title is read. An unknown
    // calendar id gives an empty line.
    const auto calendars = m_store->allCalendars.value();
    const UserCalendar* listed = calendars.byId(event.calendarID);
    m_calendar->setText(listed ? listed->title : QString());
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::customBackground());
    setPalette(p);
}

QString PlannerEventPanelView::titleText() const { return m_title->text(); }
QString PlannerEventPanelView::timeText() const { return m_time->text(); }
