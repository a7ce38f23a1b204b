/*
 * Builds a scrolling list of calendar rows from the shared calendar list and keeps it in step with
 * that list. The constructor sets up the scroll area and column once, then rebuild() fills the
 * column, again after each change of the list. A click updates the marks on the existing rows
 * without a rebuild, then passes the id to the callback. Rows, headers and ids are kept in lists
 * that describe what the column currently holds.
 */
#include "Events/CalendarPickerView.h"

#include "Components/Buttons/PickerButton.h"
#include "Models/SharedKeys.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

bool writable(const UserCalendar& calendar)
{
    // Access is granted by naming the two roles, so a calendar with a role other than these is
    // left out of the picker.
    return calendar.accessRole == AccessRole::owner || calendar.accessRole == AccessRole::writer;
}

} // namespace

CalendarPickerView::CalendarPickerView(QString selectedCalendarID, std::function<void(const QString&)> onCalendarSelection,
                                       std::optional<CalendarSource> source, QWidget* parent)
    : QWidget(parent), m_allCalendars(SharedKey::allCalendars()), m_selectedCalendarID(std::move(selectedCalendarID)),
      m_source(std::move(source)), m_onCalendarSelection(std::move(onCalendarSelection))
{
    setAccessibleName(tr("Calendars"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* content = new QWidget(scroll);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(8, 8, 8, 8);
    m_column->setSpacing(0);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // The observer covers later changes, and the direct call below does the first fill. Both need
    // m_column, so they come after the layout is built.
    m_allCalendars.observe(this, [this](const arch::IdentifiedArray<UserCalendar>&) { rebuild(); });
    rebuild();
}

void CalendarPickerView::rebuild()
{
    // These lists hold plain pointers to widgets about to go, so they are emptied before the
    // column is taken apart.
    m_rows.clear();
    m_headers.clear();
    m_ids.clear();
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // The widget lives on until control returns to the event loop, so a row whose click
            // led to this rebuild is not destroyed inside its own handler. Hiding it keeps the old
            // row from showing beside the new ones.
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, which is separate from its widget and must be
        // deleted here; spacers have no widget at all.
        delete item;
    }
    QList<UserCalendar> system, online;
    for (const UserCalendar& calendar : m_allCalendars.value()) {
        if (!writable(calendar) || (m_source && calendar.calendarSource != *m_source))
            continue;
        (calendar.calendarSource.isAppleCalendar() ? system : online) << calendar;
    }
    QWidget* content = m_column->parentWidget();
    auto addGroup = [&](const QString& title, const QList<UserCalendar>& calendars, int spaceBelow) {
        // An empty group adds neither header nor spacing.
        if (calendars.isEmpty())
            return;
        auto* header = new QLabel(title, content);
        applyCustomFont(header, TextStyle::Subheadline, QFont::Medium);
        Theme::colorText(header, [header] { return Theme::readableOn(Theme::customGray(), onDarkSurface(header)); });
        header->setContentsMargins(8, 8, 8, 0);
        m_column->addWidget(header);
        m_headers << header;
        for (const UserCalendar& calendar : calendars) {
            const QColor color = Theme::colorFromHex(calendar.color);
            const QString id = calendar.id;
            auto* row = new PickerButton(VelButtonStyle::primary, SymbolIcons::pixmap(QStringLiteral("circle.fill"), color, 10),
                                         color, calendar.title, std::nullopt, std::nullopt, id == m_selectedCalendarID,
                                         [this, id] {
                                             // The stored id changes first, so a rebuild set off
                                             // by the callback marks the new row.
                                             m_selectedCalendarID = id;
                                             // m_rows and m_ids are filled in pairs, so one index
                                             // serves both.
                                             for (int i = 0; i < m_rows.size(); ++i)
                                                 m_rows[i]->setSelected(m_ids[i] == id);
                                             if (m_onCalendarSelection)
                                                 m_onCalendarSelection(id);
                                         },
                                         content);
            row->setAccessibleName(calendar.title);
            m_column->addWidget(row);
            m_rows << row;
            m_ids << id;
        }
        if (spaceBelow > 0)
            m_column->addSpacing(spaceBelow);
    };
    addGroup(tr("Apple Calendar"), system, 8);
    addGroup(tr("Google Calendar"), online, 0);
    m_column->addStretch();
}
