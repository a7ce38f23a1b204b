/*
 * Shows the store's month as a grid of day cells under a header and a row of weekday names. Clicks
 * and month steps only send actions; the observed state then comes back through rebuild(), which
 * derives the grid, refills the cells, places them and picks the one cell Tab can reach. A cell's
 * index is also its index in the grid's day list, and the layout, click and key code rely on that.
 * The day reached by keyboard is kept in the view, not in the store, so that it outlives a change
 * of month.
 */
#include "Components/DatePicker/DatePickerView.h"

#include "Components/DatePicker/DatePickerHeader.h"
#include "Components/DatePicker/DaySelectionView.h"
#include "Components/DatePicker/PickerCalendar.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {
const arch::Animation kSpring = arch::Animation::spring(150);
constexpr double kGridInset = 8; // the grid is 8 points narrower than the picker

// The part of the state that is compared to decide on a rebuild. A field not listed here, such as
// the start-time text, does not cause one by itself.
struct Observed {
    Date selectedDate;
    qint64 currentMonthDifference;
    QString monthTitle;
    DatePickerAppearance appearance;
    bool operator==(const Observed&) const = default;
};
} // namespace

DatePickerView::DatePickerView(arch::Store<DatePickerFeature> store, double height, bool isInsideOverlay,
                               QWidget* parent)
    : QWidget(parent)
    , m_store(std::move(store))
    , m_height(height)
    , m_insideOverlay(isInsideOverlay)
    , m_calendar(arch::dependency<arch::CalendarProvider>())
    , m_now(arch::dependency<arch::DateProvider>())
{
    setAccessibleName(tr("Date picker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(8);
    // The chevron callbacks capture this copy of the store and so do not reach through the view.
    auto store_ = m_store;
    m_header = new DatePickerHeader(
        m_store.state().monthTitle, [store_] { store_.send(DatePickerFeature::AddToMonthDifference{-1}, kSpring); },
        [store_] { store_.send(DatePickerFeature::AddToMonthDifference{1}, kSpring); }, isInsideOverlay, this);
    column->addWidget(m_header);

    auto* days = new QVBoxLayout;
    days->setSpacing(4);
    auto* weekdays = new QHBoxLayout;
    weekdays->setSpacing(0);
    // Half the inset on each side lines the names up with the columns: in a width of 288
    // layoutGrid() makes cells of (288 - 8) / 7 = 40 and starts them at 4.
    weekdays->setContentsMargins(int(kGridInset / 2), 0, int(kGridInset / 2), 0);
    // Sunday first, whatever the locale's first day of the week.
    for (const Qt::DayOfWeek day : {Qt::Sunday, Qt::Monday, Qt::Tuesday, Qt::Wednesday, Qt::Thursday, Qt::Friday,
                                    Qt::Saturday}) {
        QString initial = m_calendar.locale.dayName(day, QLocale::NarrowFormat);
        // Some locales (C among them) name days by number: take the name's first letter.
        if (std::none_of(initial.cbegin(), initial.cend(), [](QChar c) { return c.isLetter(); }))
            initial = m_calendar.locale.dayName(day, QLocale::LongFormat).left(1);
        auto* label = new QLabel(initial, this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        // Initials can repeat, as Tuesday and Thursday do in English, so assistive tools get the
        // full name.
        label->setAccessibleName(m_calendar.locale.dayName(day, QLocale::LongFormat));
        weekdays->addWidget(label, 1);
        m_weekdays << label;
    }
    applyWeekdayStyle();
    days->addLayout(weekdays);
    m_gridHost = new QWidget(this);
    // The host has no layout of its own. Its resize events, seen in eventFilter(), are what place
    // the cells.
    m_gridHost->installEventFilter(this);
    days->addWidget(m_gridHost, 1);
    column->addLayout(days, 1);
    connect(&FontManager::shared(), &FontManager::changed, this, &DatePickerView::applyWeekdayStyle);

    // Fills the grid before the first show. m_appeared is still false here, so no title is written
    // to the store yet.
    rebuild();
    m_store.onChange(
        this,
        [](const DatePickerFeature::State& s) {
            return Observed{s.selectedDate, s.currentMonthDifference, s.monthTitle, s.appearance};
        },
        [this](const Observed&) { rebuild(); });
    // A height of zero or less means none was asked for, and the picker then follows its parent's
    // layout.
    setSizePolicy(QSizePolicy::Preferred, m_height > 0 ? QSizePolicy::Fixed : QSizePolicy::Preferred);
}

void DatePickerView::applyWeekdayStyle()
{
    for (QLabel* label : m_weekdays) {
        label->setFont(customFont(TextStyle::Caption2, QFont::Medium));
        // The grey that reads on the dark overlay whatever the scheme, else on the scheme's surface.
        Theme::colorText(label, [this] { return Theme::readableOn(Theme::customGray(), m_insideOverlay || Theme::isDark()); });
    }
}

void DatePickerView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyWeekdayStyle();
    QWidget::changeEvent(event);
}

// Cells are kept between months: the pool grows when the grid has more days, and surplus cells are
// hidden, not deleted. The closing step sends the grid's title to the store if it differs. That
// can bring on another rebuild, and the exchange ends once the two texts agree.
void DatePickerView::rebuild()
{
    m_grid = MonthGrid::build(m_store.state(), m_calendar);
    m_header->setMonthTitle(m_store.state().monthTitle);
    while (m_cells.size() < m_grid.days.size()) {
        auto* cell = new DaySelectionView(0, m_insideOverlay, m_grid.days.at(m_cells.size()), m_now, m_calendar,
                                          m_gridHost);
        // The click handler keeps the index, not the date, because the same cell stands for
        // another day after a rebuild. The date is looked up at the time of the click.
        const int index = int(m_cells.size());
        connect(cell, &QAbstractButton::clicked, this, [this, index] {
            if (index >= m_grid.days.size())
                return;
            // Stored before the action goes out, so the rebuild that follows finds the clicked day
            // as its tab stop.
            m_keyDay = PickerCalendar::day(m_grid.days.at(index).date, m_calendar);
            m_store.send(DatePickerFeature::DateSelected{m_grid.days.at(index).date}, kSpring);
        });
        cell->installEventFilter(this);
        m_cells << cell;
    }
    for (int i = 0; i < m_cells.size(); ++i) {
        m_cells[i]->setVisible(i < m_grid.days.size());
        if (i < m_grid.days.size())
            m_cells[i]->setDaySelection(m_grid.days.at(i));
    }
    // Placement and tab stop come after the loop above, as they need the full set of cells with
    // their new days.
    layoutGrid();
    applyTabStop();
    // The grid's own title text goes back to the feature when it differs,
    // once the picker is on screen.
    if (m_appeared && !m_grid.title.isEmpty() && m_grid.title != m_store.state().monthTitle)
        m_store.send(VEL_BINDING(DatePickerFeature::State, monthTitle, m_grid.title));
}

void DatePickerView::layoutGrid()
{
    const double width = m_gridHost->width();
    // A cell is never narrower than 10. In a host too narrow for seven of those, `left` turns
    // negative and the grid overhangs both sides equally.
    const double side = std::max(10.0, (width - kGridInset) / 7.0);
    const double left = (m_gridHost->width() - 7 * side) / 2;
    for (int i = 0; i < m_cells.size(); ++i) {
        const int row = i / 7;
        const int col = i % 7;
        // Neighbouring cells share their edges so that a range's band is one piece.
        const int x0 = int(std::round(left + col * side));
        const int x1 = int(std::round(left + (col + 1) * side));
        const int y0 = int(std::round(row * side));
        const int y1 = int(std::round((row + 1) * side));
        m_cells[i]->setFrameDimension(side);
        m_cells[i]->setGeometry(x0, y0, x1 - x0, y1 - y0);
    }
    // Room for six rows is held even for fewer weeks. The value depends on the width alone, so the
    // resize it may cause arrives at the same height and settles.
    m_gridHost->setMinimumHeight(int(std::ceil(6 * side)));
}

QSize DatePickerView::sizeHint() const
{
    const int width = 280;
    return QSize(width, heightForWidth(width));
}

// A requested height leaves out the padding, which is added here. Otherwise this repeats the
// constructor's layout by hand: 8 is the column's spacing and 4 the spacing between names and
// grid, so a change there has to be made here too.
int DatePickerView::heightForWidth(int width) const
{
    if (m_height > 0)
        return int(std::ceil(m_height)) + 2 * padding;
    const double inner = width - 2 * padding;
    const double grid = 6 * std::max(10.0, (inner - kGridInset) / 7.0);
    const double header = m_header->sizeHint().height();
    const double weekdays = m_weekdays.isEmpty() ? 14 : m_weekdays.first()->sizeHint().height();
    return int(std::ceil(header + 8 + weekdays + 4 + grid)) + 2 * padding;
}

QSize DatePickerView::minimumSizeHint() const
{
    return QSize(7 * 20 + 2 * padding, m_height > 0 ? sizeHint().height() : 200);
}

void DatePickerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    // Sent on the first show only. m_appeared is set after both actions, so a rebuild they cause
    // does not write a title back while the state is still being filled; the explicit rebuild
    // below does that check.
    m_store.send(DatePickerFeature::OnAppear{});
    m_store.send(DatePickerFeature::CheckForSelectedDate{});
    m_appeared = true;
    rebuild();
}

DaySelectionView* DatePickerView::tabStop() const
{
    const int index = tabStopIndex();
    return index >= 0 ? m_cells.at(index) : nullptr;
}

// Picks the cell Tab lands on, in falling priority: the day last reached by key or click, the
// selected day, today, then the day equal to the grid's shownMonth. Each step is tried only if the
// ones before are not in the grid. The result is -1 when none is found, as with an empty grid.
int DatePickerView::tabStopIndex() const
{
    auto find = [this](const std::function<bool(const DaySelection&)>& test) {
        for (int i = 0; i < m_grid.days.size() && i < m_cells.size(); ++i)
            if (test(m_grid.days.at(i)))
                return i;
        return -1;
    };
    int index = -1;
    // m_keyDay may lie outside the month now shown. The search then fails and the next choice is
    // tried, while m_keyDay itself is kept.
    if (m_keyDay.isValid())
        index = find([this](const DaySelection& d) { return PickerCalendar::day(d.date, m_calendar) == m_keyDay; });
    if (index < 0)
        index = find([](const DaySelection& d) { return d.isSelected; });
    if (index < 0) {
        const QDate today = PickerCalendar::day(m_now(), m_calendar);
        index = find([&](const DaySelection& d) { return PickerCalendar::day(d.date, m_calendar) == today; });
    }
    if (index < 0)
        index = find([this](const DaySelection& d) { return PickerCalendar::day(d.date, m_calendar) == m_grid.shownMonth; });
    return index;
}

// Keeps a single cell in the Tab order. The focus is moved only if some cell already had it, so a
// rebuild caused from elsewhere does not pull the focus into the picker.
void DatePickerView::applyTabStop()
{
    const int stop = tabStopIndex();
    bool hadFocus = false;
    for (DaySelectionView* cell : std::as_const(m_cells))
        hadFocus = hadFocus || cell->hasFocus();
    if (stop >= 0) {
        // The new stop gets its policy and the focus before the other cells lose theirs, so the
        // focus has already moved when the old cell is taken out of the Tab order.
        m_cells[stop]->setFocusPolicy(Qt::TabFocus);
        if (hadFocus && !m_cells[stop]->hasFocus())
            m_cells[stop]->setFocus(Qt::OtherFocusReason);
    }
    for (int i = 0; i < m_cells.size(); ++i)
        if (i != stop)
            m_cells[i]->setFocusPolicy(Qt::NoFocus);
}

// Shared by the shortcut check and the key handler, so the keys claimed are the keys handled. The
// keypad modifier is not excluded, which lets arrows on the keypad work as well.
bool DatePickerView::movesDay(const QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter: return true;
    default: return false;
    }
}

bool DatePickerView::handleDayKey(int index, QKeyEvent* event)
{
    if (index >= m_grid.days.size() || !movesDay(event))
        return false;
    const QDate day = PickerCalendar::day(m_grid.days.at(index).date, m_calendar);
    QDate target;
    switch (event->key()) {
    case Qt::Key_Left: target = day.addDays(-1); break;
    case Qt::Key_Right: target = day.addDays(1); break;
    case Qt::Key_Up: target = day.addDays(-7); break;
    case Qt::Key_Down: target = day.addDays(7); break;
    // index % 7 is the column. At index 17 that is 3, so Home goes back 3 days and End forward 6 -
    // 3 = 3, both within the same row.
    case Qt::Key_Home: target = day.addDays(-(index % 7)); break;
    case Qt::Key_End: target = day.addDays(6 - index % 7); break;
    // addMonths() falls back to the last day of a shorter month: Page Up on 31 March gives the
    // last day of February.
    case Qt::Key_PageUp: target = day.addMonths(-1); break;
    case Qt::Key_PageDown: target = day.addMonths(1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Goes through the same clicked handler as the mouse, so choosing a day has one path.
        m_cells.at(index)->click();
        return true;
    default: return false;
    }
    // Set before anything is sent: both the rebuild and the direct applyTabStop() below find the
    // new focus day through it.
    m_keyDay = target;
    // A day outside the six weeks shown: the grid moves to its month first.
    const QDate first = PickerCalendar::day(m_grid.days.first().date, m_calendar);
    const QDate last = PickerCalendar::day(m_grid.days.last().date, m_calendar);
    // Page keys count as leaving the month even when the target is already visible, as 1 April can
    // be in March's grid. An arrow to such a day only moves the focus and leaves the month as it
    // is.
    const bool paging = event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
    if (paging || target < first || target > last) {
        const QDate shown = m_grid.shownMonth;
        // Counted from the month shown, not the month of the focused day: from December 2024 to 3
        // January 2025 it is 12 + (1 - 12) = 1. It is 0 when Page Up on a trailing April day leads
        // back into the March already shown; then just the focus moves.
        const qint64 months = (target.year() - shown.year()) * 12 + (target.month() - shown.month());
        if (months != 0) {
            m_store.send(DatePickerFeature::AddToMonthDifference{months}, kSpring);
            return true; // the rebuild moves the focus to the day
        }
    }
    applyTabStop();
    return true;
}

bool DatePickerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_gridHost && event->type() == QEvent::Resize)
        layoutGrid();
    // A focused day keeps the keys it moves by, before any window shortcut on them
    // (the planner's week arrows) takes them.
    if (event->type() == QEvent::ShortcutOverride && m_cells.contains(qobject_cast<DaySelectionView*>(watched))) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (movesDay(key)) {
            // Accepting the override makes Qt deliver the key as a normal key press, which comes
            // back through this filter and is handled below.
            key->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        // For the grid host the cast gives null, which is not among the cells, so the index is -1.
        // Keys that handleDayKey() turns down, such as Space, go on to the cell itself.
        const int index = int(m_cells.indexOf(qobject_cast<DaySelectionView*>(watched)));
        if (index >= 0 && handleDayKey(index, static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
