/*
 * Draws a day column's timed events and tasks as painted blocks on one surface and turns mouse
 * input on them into actions. A layout places the blocks and gives each one a store; painting
 * reads the stores' states, and a hit test maps a point back to a block or to a "+n" marker.
 * Presses, drags and releases are sent to the block's store, whose changes repaint the surface. A
 * press refers to its block by index, so a layout that arrives during one waits until the gesture
 * ends.
 */
#include "Planner/PlannerDayEvents/TimedDayBlocks.h"
#include "Planner/Event/EventUtils.h"

#include "Components/Buttons/PickerButton.h"
#include "Components/Popover/Popover.h"
#include "Planner/PlannerDayEvents/DayColumnLayout.h"
#include "Planner/PlannerDayEvents/PlannerDayEventsDropDelegate.h"
#include "Planner/PlannerGeometry.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"

#include <QDrag>
#include <QImage>
#include <QSet>
#include <QMimeData>
#include <QMouseEvent>
#include <QFontInfo>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

const arch::Animation kBlockSpring = arch::Animation::spring(150);
constexpr double kEdge = 4;          // the resize strips at the top and bottom
constexpr double kLeastHeight = 12;  // a block of no length stays visible and clickable
constexpr double kDragDistance = 10; // a press moves this far before it drags

// A function-local static, so setDragStarter() can swap the function for the whole process. The
// default blocks in QDrag::exec() until the drag is over, and mouseMove() builds on that: it
// applies the layout right after the call. A replacement has to return just as late and take over
// the data.
TimedDayBlocks::DragStarter& dragStarter()
{
    // The QDrag takes ownership of the mime data, so the caller does not delete it.
    static TimedDayBlocks::DragStarter starter = [](QWidget* source, QMimeData* data) {
        auto* drag = new QDrag(source);
        drag->setMimeData(data);
        drag->exec(Qt::MoveAction);
    };
    return starter;
}

// The status of the first attendee who is the user, if any.
std::optional<ResponseStatus> ownResponse(const Event& event)
{
    for (const Participant& p : event.attendees)
        if (p.isSelf)
            return p.status;
    return std::nullopt;
}

// Text wrapped into at most `lines` lines of `width`, the last one elided; with `elideWords`, a line
// that a word too long overflows is elided and ends the text.
void drawLines(QPainter& painter, const QRectF& rect, const QString& text, int lines, bool strike,
               bool elideWords = false)
{
    // Wrapping and drawing are two passes: the first collects the line texts, the second draws as
    // many as the height allows. The text layout serves just to find the breaks.
    const QFontMetricsF metrics(painter.font());
    QTextLayout layout(text, painter.font());
    layout.beginLayout();
    double y = rect.top();
    QStringList out;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        const bool last = i == lines - 1 || (elideWords && line.naturalTextWidth() > rect.width());
        // The last line takes all the text that is left (-1), not just its own wrapped part, so
        // that the elision sees there is more and adds its dots.
        QString part = text.mid(line.textStart(), last ? -1 : line.textLength());
        // simplified() turns line breaks inside the remaining text into spaces, as it has to fit
        // on one line.
        if (last)
            part = metrics.elidedText(part.simplified(), Qt::ElideRight, rect.width());
        out << part.trimmed();
        if (last)
            break;
    }
    layout.endLayout();
    for (const QString& line : out) {
        // A line may hang out by up to half its height, and the first one is drawn however low the
        // rect is. With lines of 16 in a rect from 0 to 40, the third ends at 48, just within 40 +
        // 8, and is drawn; in a rect of 39 it is dropped.
        if (y + metrics.height() > rect.bottom() + metrics.height() * 0.5 && y > rect.top())
            break;
        painter.drawText(QRectF(rect.left(), y, rect.width(), metrics.height()), Qt::AlignLeft | Qt::AlignTop, line);
        if (strike) {
            const double w = std::min(rect.width(), metrics.horizontalAdvance(line));
            // Half the x-height above the baseline, through the middle of the small letters.
            const double mid = y + metrics.ascent() - metrics.xHeight() / 2;
            // The thin pen is for the strike alone; the next line's text needs the caller's pen
            // back.
            painter.save();
            painter.setPen(QPen(painter.pen().color(), 1));
            painter.drawLine(QPointF(rect.left(), mid), QPointF(rect.left() + w, mid));
            painter.restore();
        }
        y += metrics.height();
    }
}

// Paints `paint` (a fill of `area`) a few device rows at a time. A fill of more than about a
// hundred spans is split by the raster engine across the global thread pool, whose hand-offs cost
// a small block several times the fill itself; a band of rows stays under that. The bands are
// whole device rows, so every pixel is painted as by one fill.
void inBands(QPainter& painter, const QRectF& area, const std::function<void()>& paint)
{
    constexpr int kBandRows = 16;
    const QTransform world = painter.worldTransform();
    const QTransform device = painter.deviceTransform();
    // Rounded outwards with a row to spare on each side, so antialiased edges fall inside some
    // band. Rows -1 to 38, 40 in all, give bands of 16, 16 and 8. Under a rotation, rows of the
    // device no longer match the area's own, so such a fill is painted whole.
    const QRect rows = device.mapRect(area).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (device.type() > QTransform::TxScale || rows.height() <= kBandRows) {
        paint();
        return;
    }
    // Where the device's own origin stands (a widget's place in its window), for clips set in it.
    const QPointF offset = device.map(QPointF()) - world.map(QPointF());
    for (int top = rows.top(); top <= rows.bottom(); top += kBandRows) {
        // The order matters: the clip is set without the world transform, so that it falls on
        // whole device rows, and the transform comes back before `paint` runs. The restore drops
        // this band's clip, or the next band would intersect with it and paint nothing.
        painter.save();
        painter.resetTransform();
        painter.setClipRect(QRectF(rows.left(), top, rows.width(), std::min(kBandRows, rows.bottom() + 1 - top))
                                .translated(-offset),
                            Qt::IntersectClip);
        painter.setWorldTransform(world);
        paint();
        painter.restore();
    }
}

// A block's fill as it shows over the grid's ground.
QColor overGround(const QColor& fill) { return EventUtils::over(fill, Theme::customBackground()); }

constexpr double kTextLeft = 4 + 6; // an event's text: after its colour bar and padding
constexpr double kTextRight = 2;
constexpr double kMarkerPadding = 4;

QFont timeFont() { return customFont(TextStyle::Footnote); }
QFont markerFont() { return customFont(TextStyle::Footnote, QFont::DemiBold); }

// The widest start time the font draws; measured again only when the font changes, as every
// column asks for it on each layout.
double timeWidth()
{
    struct Measured {
        QFont font;
        double width = 0;
    };
    // One entry per thread, so it needs no lock.
    static thread_local std::optional<Measured> last;
    const QFont font = timeFont();
    if (last && last->font == font)
        return last->width;
    const QFontMetricsF metrics(font);
    double widest = 0;
    // Measures 00:00, 11:11 and so on to 99:99 and keeps the widest, for fonts whose digits differ
    // in width.
    for (QChar digit = u'0'; digit <= u'9'; digit = QChar(digit.unicode() + 1))
        widest = std::max(widest, metrics.horizontalAdvance(QString(4, digit).insert(2, u':')));
    last = Measured{font, widest};
    return widest;
}

// Reads the time in the calendar's zone, not the machine's. The list of a marker uses it for end
// times too. timeWidth() measures four digits and a colon, so a change of format here needs the
// same change there.
QString startText(Date start, const arch::CalendarValue& calendar)
{
    return start.toQDateTime(calendar.timeZone).toString(QStringLiteral("HH:mm"));
}

} // namespace

// The narrowest block that still shows a whole start time; apply() passes it to the column layout.
// With times 33.4 wide it is 10 + 34 + 2 = 46, and narrowWidth() adds 17 to that, so blocks under
// 63 get the narrow look.
double TimedDayBlocks::leastWidth() { return kTextLeft + std::ceil(timeWidth()) + kTextRight; }

// Narrower, a block's title shows only its first letters: the start time tells it.
double TimedDayBlocks::narrowWidth() { return leastWidth() + std::ceil(timeWidth() / 2); }

// Used both to measure a marker's width in apply() and to draw it, so the two agree.
QString TimedDayBlocks::markerText(int count) { return QStringLiteral("+%1").arg(count); }

// Takes effect for all columns at once, as they share the one starter.
void TimedDayBlocks::setDragStarter(DragStarter starter) { dragStarter() = std::move(starter); }

TimedDayBlocks::TimedDayBlocks(QWidget* surface) : m_surface(surface) {}

// The rows of an open list call back into this object, so the list is closed along with it. A row
// that still fires later finds m_alive expired and leaves this object alone.
TimedDayBlocks::~TimedDayBlocks()
{
    if (m_list)
        m_list->close();
}

void TimedDayBlocks::layout(const Layout& layout)
{
    // Taken before the check for a gesture, so the clock is renewed even when the layout itself
    // has to wait. paint() uses it to tell past events and falls back to Date::now() when it is
    // not set.
    m_now = arch::dependency<arch::DateProvider>();
    // A gesture keeps its blocks; the new layout follows when it ends.
    if (m_press) {
        // A newer layout replaces one already waiting, so just the latest is applied at the end.
        m_pendingLayout = layout;
        return;
    }
    apply(layout);
}

// Places everything anew from the shared events, tasks, projects and calendars. m_layout, m_placed
// and m_markers change together, as the rects are worked out from all three. m_events and m_tasks
// are rebuilt, so an index or reference into them is void after this call.
void TimedDayBlocks::apply(const Layout& layout)
{
    m_layout = layout;
    DayColumnLayout::Inputs inputs{layout.day,
                                   SharedKey::allEvents().value(),
                                   DayColumnLayout::timedTasks(SharedKey::allTasks().value()),
                                   SharedKey::allProjects().value(),
                                   SharedKey::allCalendars().value(),
                                   layout.width,
                                   layout.hourHeight,
                                   layout.calendar,
                                   leastWidth(),
                                   [font = markerFont()](int n) {
                                       // The width a marker needs for a count of n: its text
                                       // rounded up, the padding on both sides and 4 more. A text
                                       // 17.3 wide asks for 18 + 8 + 4 = 30.
                                       return std::ceil(QFontMetricsF(font).horizontalAdvance(markerText(n)))
                                              + 2 * kMarkerPadding + 4;
                                   }};
    // Kept until the next layout, so that paint() and hit() agree on which blocks are narrow
    // without measuring the font again.
    m_narrowWidth = narrowWidth();
    m_markers.clear();
    m_placed = DayColumnLayout::placements(inputs, &m_markers);
    const DayColumnLayout::Placements& placed = m_placed;
    // The hovered marker is held by its index, which may lie past the end of the new list.
    if (m_hoveredMarker && *m_hoveredMarker >= m_markers.size())
        m_hoveredMarker.reset();
    // Holds the surface rather than `this`, since a store's observer needs nothing else.
    auto repaint = [surface = m_surface] {
        if (surface)
            surface->update();
    };
    // A block whose store still holds just the state it would start from now keeps that store;
    // the others start again from the new state.
    auto rebuild = [&](auto& blocks, const auto& states, QSet<QString>& ids) {
        using Block = typename std::decay_t<decltype(blocks)>::value_type;
        // Finds a block's old place by its id. Ids have to be unique within `states`, because a
        // matching block is moved out of the old list.
        QHash<QString, qsizetype> before;
        before.reserve(qsizetype(blocks.size()));
        for (size_t i = 0; i < blocks.size(); ++i)
            before.insert(blocks[i].store.state().id, qsizetype(i));
        std::decay_t<decltype(blocks)> next;
        next.reserve(size_t(states.size()));
        for (const auto& state : states) {
            ids.insert(state.id);
            if (const auto it = before.constFind(state.id); it != before.constEnd()) {
                Block& kept = blocks[size_t(*it)];
                // A store whose state has moved on, for instance through a drag that changed
                // nothing in the shared data, differs here and is replaced. That puts its block
                // back where the data says.
                if (kept.store.state() == state) {
                    next.push_back(std::move(kept));
                    continue;
                }
            }
            decltype(Block::store) store(state);
            // The observer is what makes a change in one block, such as a resize under way, show
            // without a new layout.
            auto subscription = store.observe(repaint);
            next.push_back({store, std::move(subscription)});
        }
        blocks = std::move(next);
    };
    QSet<QString> eventIds, taskIds;
    rebuild(m_events, DayColumnLayout::makeEventStates(inputs, placed), eventIds);
    rebuild(m_tasks, DayColumnLayout::makeTaskStates(inputs, placed), taskIds);
    // The images of blocks no longer in the column go; the others stay while they look the same.
    m_eventSprites.removeIf([&](const auto& entry) { return !eventIds.contains(entry.key()); });
    m_taskSprites.removeIf([&](const auto& entry) { return !taskIds.contains(entry.key()); });
}

// yPosition is the block's middle, so half the height is taken off to get the top. At yPosition
// 120, height 60 and the first hour line at 10, the top is 120 - 30 + 5 + 10 + 1 = 106. The top
// comes from the true height, so a block shorter than kLeastHeight keeps its start and grows
// downwards.
QRectF TimedDayBlocks::eventRect(const EventFeature::State& s) const
{
    const double left = DayColumnLayout::blockLeft(m_placed.value(s.id), m_layout.width);
    const double line0 = PlannerGeometry::hourLineY(0, m_layout.hourHeight, m_layout.labelHeight);
    const double top = s.yPosition - s.eventHeight / 2 + 5 + line0 + 1;
    return QRectF(left, top, std::max(0.0, s.frameWidth), std::max(kLeastHeight, s.eventHeight));
}

// The same sum as for events. The outline of a dragged task in paint() repeats it with
// timeYPosition, so a change here belongs there too.
QRectF TimedDayBlocks::taskRect(const PlannerTaskFeature::State& s) const
{
    const double left = DayColumnLayout::blockLeft(m_placed.value(s.id), m_layout.width);
    const double line0 = PlannerGeometry::hourLineY(0, m_layout.hourHeight, m_layout.labelHeight);
    const double top = s.yPosition - s.taskHeight / 2 + 5 + line0 + 1;
    return QRectF(left, top, std::max(0.0, s.frameWidth), std::max(kLeastHeight, s.taskHeight));
}

// An index out of range gives an empty rect, which contains no point and meets no exposed area, so
// callers can pass one without a check.
QRectF TimedDayBlocks::markerRect(int index) const
{
    if (index < 0 || index >= m_markers.size())
        return {};
    const DayColumnLayout::Marker& marker = m_markers[index];
    // From its first item's top to its last one's end, as their blocks stand, and high enough for its count.
    const double line0 = PlannerGeometry::hourLineY(0, m_layout.hourHeight, m_layout.labelHeight);
    // from and to are minutes. At 60 points an hour and the first line at 10, a marker from 540 to
    // 600 starts at 10 + 1 + 540 = 551 and is 60 - 2 = 58 high.
    const double top = line0 + 1 + marker.from * m_layout.hourHeight / 60;
    const double height = (marker.to - marker.from) * m_layout.hourHeight / 60 - 2;
    const double least = std::max(kLeastHeight, QFontMetricsF(markerFont()).height() + 2);
    return QRectF(marker.left, top, std::max(0.0, marker.width), std::max(least, height));
}

void TimedDayBlocks::paintMarkers(QPainter& painter, const QRectF& exposed) const
{
    const QFont font = markerFont();
    // The selection is read from the shared keys here, as a marker stands for several items and
    // has no store of its own to ask.
    const QStringList selectedEvents = SharedKey::selectedEvents().value();
    const QStringList selectedTasks = SharedKey::selectedTasks().value();
    for (int i = 0; i < int(m_markers.size()); ++i) {
        const QRectF r = markerRect(i);
        if (!r.intersects(exposed))
            continue;
        // Stronger while it is hovered or counts the selected block.
        const bool selected = std::any_of(m_markers[i].ids.cbegin(), m_markers[i].ids.cend(), [&](const QString& id) {
            return selectedEvents.contains(id) || selectedTasks.contains(id);
        });
        // Selection goes before hovering. An empty m_hoveredMarker equals no index, so it needs no
        // test of its own.
        const QColor fill =
            Theme::withOpacity(Theme::customGray(), selected ? 0.5 : m_hoveredMarker == i ? 0.35 : 0.2);
        QPainterPath shape;
        shape.addRoundedRect(r, 4, 4);
        painter.fillPath(shape, fill);
        const QColor text = EventUtils::readableOn(Theme::isDark() ? QColor(Qt::white) : QColor(Qt::black),
                                                   overGround(fill));
        // Uses the same fitting as the block titles, so the count shrinks in a low marker instead
        // of being cut off.
        const TitleLine fit = titleLine(r, r.adjusted(2, kMarkerPadding, -2, -kMarkerPadding), font);
        painter.setFont(fit.font);
        painter.setPen(text);
        painter.drawText(fit.rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                         markerText(int(m_markers[i].ids.size())));
    }
}

// Events come first, then tasks, then markers, each over the ones before. hit() searches in the
// reverse order, and the two have to change together or a click lands on something other than what
// is seen. Though const, this also fills the sprite caches; apply() removes the entries of ids
// that have gone.
void TimedDayBlocks::paint(QPainter& painter, const QRectF& exposed) const
{
    const Date now = m_now ? m_now() : Date::now();
    const QFont titleFont = customFont(TextStyle::Subheadline, QFont::Medium);
    const QFont timeFont = ::timeFont();
    const double narrow = m_narrowWidth;
    const bool dark = Theme::isDark();
    for (const EventBlock& block : m_events) {
        const EventFeature::State& s = block.store.state();
        const QRectF r = eventRect(s);
        // A block with no width intersects nothing, so it is skipped here as well.
        if (!r.intersects(exposed) || hidden(s.id))
            continue;
        const QColor base = Theme::colorFromHex(s.color);
        const bool selected = s.selectedEvents->contains(s.id);
        // Empty when the user is not among the attendees. An empty optional equals no status, so
        // such an event counts as neither declined nor an invitation.
        const auto response = ownResponse(s.event);
        const bool hovered = m_hovered && m_hovered->first == Kind::event && m_hovered->second == s.id;
        EventLook look;
        look.size = r.size();
        look.base = base;
        look.declined = response == ResponseStatus::declined;
        // A declined event keeps the invitation look, dashed and without a bar; the strike through
        // its title sets it apart.
        look.invitation = response == ResponseStatus::needsAction || look.declined;
        // Selection wins over the rest. An invitation has a clear fill until it is hovered, so its
        // dashes alone mark it.
        look.fill = selected ? Theme::withOpacity(base, 0.8)
                    : look.invitation ? Theme::withOpacity(Theme::customBorder(), hovered ? 0.25 : 0)
                                      : Theme::withOpacity(base, hovered ? 0.4 : 0.2);
        // A past event fades its fill and bar, not its text: faded as a whole, its title fell to
        // dark red or blue on the near-black grid.
        const bool past = s.event.endDate < now;
        QColor ownText = Theme::colorFromHex(dark ? s.darkModeTextColor : s.lightModeTextColor);
        if (past) {
            // Halves whatever was chosen above: 0.2 becomes 0.1 and a selected 0.8 becomes 0.4.
            // The base colour also draws an invitation's dashes, so those fade too. The fill has
            // to be halved before the text colour is mixed over it.
            look.fill.setAlphaF(look.fill.alphaF() * 0.5);
            look.base.setAlphaF(look.base.alphaF() * 0.5);
            ownText = EventUtils::over(Theme::withOpacity(ownText, 0.5), overGround(look.fill));
        }
        // Read against the fill as it shows over the grid: the event colour at full strength on its
        // own 20 % tint is faint in the dark scheme.
        look.text = selected ? QColor(Qt::white) : EventUtils::readableOn(ownText, overGround(look.fill));
        if (s.event.type == EventType::focusTime)
            look.icon = QStringLiteral("target");
        else if (s.event.type == EventType::outOfOffice)
            look.icon = QStringLiteral("xmark.octagon.fill");
        look.untitled = s.event.title.isEmpty();
        look.title = look.untitled ? QObject::tr("New Event") : s.event.title;
        // The || binds before the ?:, so an untitled event gets two lines at any height, and a
        // titled one when it is over 40 high.
        look.lines = look.untitled || s.eventHeight > 40 ? 2 : 1;
        look.narrow = r.width() < narrow;
        // A narrow block shows the time at any length, as its title has little room. Otherwise the
        // time needs an event of an hour or more.
        if (s.eventHours >= 1 || look.narrow)
            look.time = startText(s.event.startDate, m_layout.calendar);
        look.titleFont = titleFont;
        look.timeFont = timeFont;
        // The opacity is passed beside the look, not in it, so starting a drag fades the block
        // without painting its image again.
        drawBlock(painter, r, s.isDragging ? 0.5 : 1.0, look, m_eventSprites[s.id], &paintEventBlock);
    }

    const QFont taskFont = customFont(TextStyle::Subheadline, QFont::DemiBold);
    for (const TaskBlock& block : m_tasks) {
        const PlannerTaskFeature::State& s = block.store.state();
        const QRectF r = taskRect(s);
        const QColor base = Theme::colorFromHex(s.color);
        if (s.isDragging) {
            // Where the move will put the task, in this column.
            const double line0 = PlannerGeometry::hourLineY(0, m_layout.hourHeight, m_layout.labelHeight);
            // The outline spans the column from its left edge, whatever place the task has beside
            // others. It is drawn before the check against the exposed area, as the block itself
            // may have been dragged far from it.
            const QRectF target(0, s.timeYPosition - s.taskHeight / 2 + 5 + line0 + 1, m_layout.width - 8,
                                std::max(kLeastHeight, s.taskHeight));
            painter.save();
            painter.setPen(QPen(base, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(target, 4, 4);
            painter.restore();
        }
        if (!r.intersects(exposed) || hidden(s.id))
            continue;
        const bool selected = s.selectedTasks->contains(s.id);
        const bool hovered = m_hovered && m_hovered->first == Kind::task && m_hovered->second == s.id;
        TaskLook look;
        look.size = r.size();
        look.base = base;
        look.fill = Theme::withOpacity(base, selected ? 0.8 : hovered ? 0.4 : 0.2);
        // Read against the fill as it shows over the grid: a dark project colour (the inbox's grey) would
        // otherwise be faint on the dark grid.
        look.text = selected ? QColor(Qt::white)
                             : EventUtils::readableOn(
                                   Theme::colorFromHex(dark ? s.darkModeTextColor : s.lightModeTextColor),
                                   overGround(look.fill));
        // The theme's colours are copied into the look although paintTaskBlock() could fetch them:
        // a change of theme then makes the look differ and the image is painted anew.
        look.accent = Theme::customAccent();
        look.checkmark = Theme::customBackground();
        look.done = s.task.done;
        look.title = s.task.title;
        look.font = taskFont;
        // A time is set just for a narrow task that has a start; paintTaskBlock() takes a time
        // that is not empty as the sign to use the narrow form.
        if (r.width() < narrow && s.task.startDate) {
            look.time = startText(*s.task.startDate, m_layout.calendar);
            look.timeFont = timeFont;
        }
        drawBlock(painter, r, s.isDragging ? 0.5 : 1.0, look, m_taskSprites[s.id], &paintTaskBlock);
    }
    paintMarkers(painter, exposed);
}

// Leaves its clip, pen and font on the painter. drawBlock() either saves the painter around it or
// gives it one of its own, made for the image.
void TimedDayBlocks::paintEventBlock(QPainter& painter, const QRectF& r, const EventLook& look)
{
    QPainterPath shape;
    shape.addRoundedRect(r, 4, 4);
    inBands(painter, r, [&] { painter.fillPath(shape, look.fill); });
    // Cuts the colour bar to the rounded corners on the left and keeps text that is too long
    // inside the block.
    painter.setClipPath(shape, Qt::IntersectClip);
    if (!look.invitation)
        inBands(painter, r, [&] { painter.fillRect(QRectF(r.left(), r.top(), 4, r.height()), look.base); });
    if (look.invitation) {
        QPen dash(look.base, 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dash.setDashPattern({2, 1}); // 4 points on, 2 off at width 2
        painter.setPen(dash);
        painter.setBrush(Qt::NoBrush);
        // The line is 2 wide and drawn 1 inside the edge, so its outer side just meets the clip
        // and is not cut to half its width.
        inBands(painter, r, [&] { painter.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4); });
    }
    if (look.narrow) {
        // Its start time, then what fits of its title below.
        const QRectF content = r.adjusted(kTextLeft, 4, -kTextRight, -4);
        const TitleLine time = titleLine(r, content, look.timeFont);
        painter.setFont(time.font);
        painter.setPen(look.text);
        painter.drawText(time.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, look.time);
        // Shortened means that not even the time fitted within the padding, so there is no room
        // for a title below it.
        if (time.shortened)
            return;
        painter.setFont(look.titleFont);
        painter.setPen(look.untitled ? Theme::withOpacity(look.text, 0.5) : look.text);
        const QRectF below = content.adjusted(0, QFontMetricsF(time.font).height(), 0, 0);
        // Whole lines that fit: 38 points with lines of 18 give 2. With no room left the result is
        // 0 or less and the title is left out.
        const int lines = std::min(look.lines, int(below.height() / QFontMetricsF(look.titleFont).height()));
        if (lines > 0)
            drawLines(painter, below, look.title, lines, look.declined && !look.untitled, true);
        return;
    }
    const TitleLine fit = titleLine(r, r.adjusted(4 + 6, 4, -2, -4), look.titleFont);
    QRectF content = fit.rect;
    painter.setFont(fit.font);
    const QFontMetricsF metrics(fit.font);
    if (!look.icon.isEmpty()) {
        // The icon takes a square as high as one line. The content's left edge moves with it, so
        // the second line of a title starts after the icon too.
        const double size = metrics.height();
        SymbolIcons::paint(painter, QRectF(content.left(), content.top(), size, size), look.icon, look.text,
                           size * 0.8);
        content.setLeft(content.left() + size + 2);
    }
    painter.setPen(look.untitled ? Theme::withOpacity(look.text, 0.5) : look.text);
    drawLines(painter, content, look.title, fit.shortened ? 1 : look.lines, look.declined && !look.untitled);
    if (!look.time.isEmpty() && !fit.shortened) {
        painter.setFont(look.timeFont);
        painter.setPen(look.text);
        // The time stands below the lines set aside for the title. A content 52 high with lines of
        // 18 holds 2, so the time starts 36 down. Its left edge is taken from the block, not the
        // content, so that an icon does not push it in.
        const double titleLines =
            std::min<double>(look.lines, std::max(1.0, std::floor(content.height() / metrics.height())));
        const double y = content.top() + titleLines * metrics.height();
        painter.drawText(QRectF(r.left() + 10, y, content.width(), QFontMetricsF(look.timeFont).height()),
                         Qt::AlignLeft | Qt::AlignTop, look.time);
    }
}

void TimedDayBlocks::paintTaskBlock(QPainter& painter, const QRectF& r, const TaskLook& look)
{
    QPainterPath shape;
    shape.addRoundedRect(r, 4, 4);
    inBands(painter, r, [&] { painter.fillPath(shape, look.fill); });
    painter.setClipPath(shape, Qt::IntersectClip);
    if (!look.time.isEmpty()) {
        // Narrow: its start time where the checkbox stands, then what fits of its title below.
        const QRectF content = r.adjusted(6, 4, -kTextRight, -4);
        const TitleLine time = titleLine(r, content, look.timeFont);
        painter.setFont(time.font);
        const QColor text = look.done ? Theme::withOpacity(look.text, 0.75) : look.text;
        painter.setPen(text);
        // drawLines() is used even for this one line because it can strike the time of a done
        // task.
        drawLines(painter, time.rect, look.time, 1, look.done);
        if (time.shortened)
            return;
        painter.setFont(look.font);
        const QRectF below = content.adjusted(0, QFontMetricsF(time.font).height(), 0, 0);
        // Unlike an event's, a task's title has no fixed limit and fills the height there is.
        const int lines = int(below.height() / QFontMetricsF(look.font).height());
        if (lines > 0)
            drawLines(painter, below, look.title, lines, look.done, true);
        return;
    }
    // The checkbox, as the task rows draw it.
    const QRectF box(r.left() + 6, r.top() + 4 + 2, 14, 14);
    // An open task has just a ring, half as strong as its colour. A done one is filled first, then
    // marked, and gets its ring in the accent colour on top.
    QPen pen(look.done ? look.accent : Theme::withOpacity(look.base, 0.5), 1.25);
    if (look.done) {
        QPainterPath check;
        check.addRoundedRect(box, 5, 5);
        painter.fillPath(check, look.accent);
        SymbolIcons::paint(painter, QRectF(box.center() - QPointF(4, 4), QSizeF(8, 8)), QStringLiteral("checkmark"),
                           look.checkmark, 10);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
    // The title keeps 6 points clear of the box and of the right edge. In a block 120 wide from 0
    // the box ends at 20, so the title starts at 26 and is 88 wide, ending at 114.
    const TitleLine fit =
        titleLine(r, QRectF(box.right() + 6, r.top() + 4 + 2, r.right() - 6 - box.right() - 6, r.height() - 8), look.font);
    painter.setFont(fit.font);
    painter.setPen(look.done ? Theme::withOpacity(look.text, 0.75) : look.text);
    const int lines = fit.shortened ? 1 : std::max(1, int(fit.rect.height() / QFontMetricsF(fit.font).height()));
    drawLines(painter, fit.rect, look.title, lines, look.done);
}

// Content high enough for a line comes back as it is. Otherwise the padding is given up and one
// line is centred in the whole block, in a smaller font if need be. `shortened` means this second
// case, even when the font stayed the same, and tells callers to draw a single line. In a block 20
// high, a line of 16 keeps its font and starts 2 below the top.
TimedDayBlocks::TitleLine TimedDayBlocks::titleLine(const QRectF& block, const QRectF& content, const QFont& font)
{
    const double lineHeight = QFontMetricsF(font).height();
    if (content.height() >= lineHeight)
        return {font, content, false};
    // A font whose line fits the block with a point above and below, never below 7 pixels.
    const double room = std::max(7.0, block.height() - 2);
    QFont smaller = font;
    if (lineHeight > room) {
        // A font set in points reports a pixel size of -1, so the resolved size is asked for
        // instead.
        const double pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
        // Scales by the height ratio: 13 pixels with a line of 16 in a room of 10 give floor(8.1)
        // = 8. Line heights do not shrink quite evenly, so the loop goes on a pixel at a time. It
        // stops at 6 pixels, even if the line is still too high then.
        smaller.setPixelSize(std::max(6, int(std::floor(pixels * room / lineHeight))));
        for (int guard = 0; guard < 8 && QFontMetricsF(smaller).height() > room && smaller.pixelSize() > 6; ++guard)
            smaller.setPixelSize(smaller.pixelSize() - 1);
    }
    const double height = QFontMetricsF(smaller).height();
    return {smaller, QRectF(content.left(), block.center().y() - height / 2, content.width(), height), true};
}

// `paintBlock` may depend on nothing but the look and the size of its rect. The image is kept
// while the look compares equal, so anything else it read could change without showing. A new
// visible property therefore has to go into the look and its comparison.
template <class Look>
void TimedDayBlocks::drawBlock(QPainter& painter, const QRectF& r, double opacity, const Look& look,
                               Sprite<Look>& sprite, void (*paintBlock)(QPainter&, const QRectF&, const Look&))
{
    // A block is painted once into an image placed on the same fraction of a
    // device pixel, then copied while nothing it shows changes; a painter that
    // rotates or stretches unevenly paints it directly.
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    if (device.type() > QTransform::TxScale || scale <= 0 || !qFuzzyCompare(scale, device.m22())) {
        painter.save();
        painter.setOpacity(opacity);
        paintBlock(painter, r, look);
        painter.restore();
        // Lets go of the image; a null one is painted again on the next even scale.
        sprite = {};
        return;
    }
    const QRectF onDevice = device.mapRect(r);
    const QPointF origin(std::floor(onDevice.left()), std::floor(onDevice.top()));
    // The part of a device pixel by which the block is off the grid. At scale 1.5, a block at 7
    // and 20 wide starts at 10.5: origin 10, phase 0.5, and ceil(0.5 + 30) = 31 pixels. Moving by
    // whole device pixels leaves the phase alone, so the image is copied.
    const QPointF phase = onDevice.topLeft() - origin;
    const QSize pixels(int(std::ceil(phase.x() + onDevice.width())), int(std::ceil(phase.y() + onDevice.height())));
    if (pixels.isEmpty())
        return;
    // An image states its resolution in dots per metre, hence the division by 0.0254 below: 96 dpi
    // becomes 3780. Fonts sized in points would otherwise come out at another size than on the
    // surface.
    const int dpi = painter.device() ? painter.device()->logicalDpiX() : 96;
    if (sprite.image.isNull() || !(sprite.look == look) || sprite.phase != phase || sprite.scale != scale
        || sprite.dpi != dpi || sprite.image.size() != pixels) {
        sprite.look = look;
        sprite.phase = phase;
        sprite.scale = scale;
        sprite.dpi = dpi;
        sprite.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Text measures as on the surface.
        sprite.image.setDotsPerMeterX(qRound(dpi / 0.0254));
        sprite.image.setDotsPerMeterY(qRound(dpi / 0.0254));
        sprite.image.fill(Qt::transparent);
        QPainter p(&sprite.image);
        p.setRenderHints(painter.renderHints());
        // The phase is in device pixels, so it has to be applied before the scale. The block is
        // then painted at the origin, as its place is left to the copying.
        p.translate(phase);
        p.scale(scale, scale);
        paintBlock(p, QRectF(QPointF(), r.size()), look);
    }
    painter.save();
    painter.setOpacity(opacity);
    blitToDevice(painter, origin, sprite.image, QRectF(sprite.image.rect()));
    painter.restore();
}

// Lists the blocks a marker stands for as well, with the marker's rect in place of their own and
// the last field set. Events come before tasks, each in the order they are kept.
QList<DayColumnBlocks::Item> TimedDayBlocks::items() const
{
    QList<Item> out;
    auto add = [&](Kind kind, const QString& id, const QString& title, Date start, Date end, const QRectF& rect) {
        const int marker = m_placed.value(id).marker;
        out.append({kind, id, title, start, end, marker >= 0 ? markerRect(marker) : rect, marker >= 0});
    };
    for (const EventBlock& block : m_events) {
        const auto& s = block.store.state();
        add(Kind::event, s.id, s.event.title, s.event.startDate, s.event.endDate, eventRect(s));
    }
    for (const TaskBlock& block : m_tasks) {
        const auto& s = block.store.state();
        add(Kind::task, s.id, s.task.title, s.task.startDate.value_or(Date()), s.endDate, taskRect(s));
    }
    return out;
}

// Looks the block up by id, so an item taken before a new layout still works. It sends the same
// action as a click and returns false when the block is no longer in the column.
bool TimedDayBlocks::activate(const Item& item)
{
    if (item.kind == Kind::event) {
        for (const EventBlock& block : m_events)
            if (block.store->id == item.id) {
                block.store.send(EventFeature::EventTapped{}, kBlockSpring);
                return true;
            }
    } else {
        for (const TaskBlock& block : m_tasks)
            if (block.store->id == item.id) {
                block.store.send(PlannerTaskFeature::TaskTapped{}, kBlockSpring);
                return true;
            }
    }
    return false;
}

// A hit on a marker has the index -1 and a kind that means nothing, so callers have to look at
// `marker` before they use the index. The index of a block holds until the next apply().
std::optional<TimedDayBlocks::Press> TimedDayBlocks::hit(QPointF point) const
{
    auto zoneOf = [&](const QRectF& r) {
        // In a low block the strips shrink so that at least half of it stays free to grab: one 12
        // high has strips of 3 and a body of 6.
        const double edge = std::min(kEdge, r.height() / 4);
        if (point.y() < r.top() + edge)
            return Zone::top;
        if (point.y() >= r.bottom() - edge)
            return Zone::bottom;
        return Zone::body;
    };
    // Markers are drawn over the blocks, tasks over events; the last drawn is on top.
    for (int i = int(m_markers.size()) - 1; i >= 0; --i)
        if (markerRect(i).contains(point))
            return Press{Kind::event, -1, Zone::body, point, false, i};
    const double narrow = m_narrowWidth;
    for (int i = int(m_tasks.size()) - 1; i >= 0; --i) {
        const auto& s = m_tasks[size_t(i)].store.state();
        const QRectF r = taskRect(s);
        if (!r.contains(point) || hidden(s.id))
            continue;
        Zone zone = zoneOf(r);
        // A narrow block shows its start time in place of the checkbox.
        if (zone == Zone::body && r.width() >= narrow && QRectF(r.left() + 6, r.top() + 4, 14, 16).contains(point))
            zone = Zone::checkbox;
        return Press{Kind::task, i, zone, point, false};
    }
    for (int i = int(m_events.size()) - 1; i >= 0; --i) {
        const auto& s = m_events[size_t(i)].store.state();
        const QRectF r = eventRect(s);
        if (r.contains(point) && !hidden(s.id))
            return Press{Kind::event, i, zoneOf(r), point, false};
    }
    return std::nullopt;
}

// No point means that the pointer has left, which clears the hover and the cursor. Blocks are
// remembered by id and so survive a rebuild of the lists; a marker is remembered by index, which
// apply() checks.
void TimedDayBlocks::hover(std::optional<QPointF> point)
{
    std::optional<std::pair<Kind, QString>> hovered;
    std::optional<int> marker;
    bool edge = false;
    if (point)
        if (const auto press = hit(*point)) {
            if (press->marker >= 0) {
                marker = press->marker;
            } else {
                hovered = {press->kind, press->kind == Kind::event ? m_events[size_t(press->index)].store->id
                                                                   : m_tasks[size_t(press->index)].store->id};
                edge = press->zone == Zone::top || press->zone == Zone::bottom;
            }
        }
    if (marker != m_hoveredMarker) {
        m_hoveredMarker = marker;
        if (m_surface)
            m_surface->update();
    }
    if (m_surface) {
        if (edge)
            m_surface->setCursor(Qt::SizeVerCursor);
        else
            m_surface->unsetCursor();
    }
    if (hovered != m_hovered) {
        m_hovered = hovered;
        if (m_surface)
            m_surface->update();
    }
}

// From here until the release, or the start of an event's drag, layout() holds new layouts back.
// False means that the point is on free ground and the press is not used.
bool TimedDayBlocks::mousePress(QMouseEvent*, QPointF point)
{
    m_press = hit(point);
    return m_press.has_value();
}

bool TimedDayBlocks::covers(QPointF point) const { return hit(point).has_value(); }

bool TimedDayBlocks::mouseMove(QMouseEvent*, QPointF point)
{
    if (!m_press)
        return false;
    Press& press = *m_press;
    // A marker cannot be dragged, but it still takes the move, so that nothing below it reacts.
    if (press.marker >= 0)
        return true;
    const QPointF delta = point - press.origin;
    // Counts in any direction: a move of (6, 7) is 9.2 long and still a click, (6, 8) is 10 and
    // drags. Once dragging, this test is skipped, so coming back near the start does not turn it
    // into a click again.
    if (!press.dragging && std::hypot(delta.x(), delta.y()) < kDragDistance)
        return true;
    const bool starting = !press.dragging;
    press.dragging = true;
    // The whole way since the press, not the step since the last move.
    const float dy = float(delta.y());
    if (press.kind == Kind::event) {
        const auto store = m_events[size_t(press.index)].store;
        if (press.zone == Zone::top) {
            store.send(EventFeature::OnTopDrag{dy});
        } else if (press.zone == Zone::bottom) {
            store.send(EventFeature::OnBottomDrag{dy});
        } else if (starting) {
            store.send(EventFeature::OnDrag{}, kBlockSpring);
            // The drop keeps the grabbed point under the pointer: the event moves by the pointer's travel.
            const QDate column = m_layout.day.toQDateTime(m_layout.calendar.timeZone).date();
            const QDate startDay = store->event.startDate.toQDateTime(m_layout.calendar.timeZone).date();
            // Minutes from the column's midnight, negative for an event that began the day before.
            // One from 23:00 yesterday has 1380 - 1440 = -60; grabbed at 00:30, it is held 30 + 60
            // = 90 minutes after its start, and the drop gets that 90.
            const double start = PlannerGeometry::minutesIntoDay(store->event.startDate, m_layout.calendar)
                                 + double(column.daysTo(startDay)) * PlannerGeometry::kMinutesPerDay;
            const double grabbed = PlannerGeometry::minuteAt(press.origin.y(), m_layout.hourHeight, m_layout.labelHeight);
            QMimeData* data = PlannerDayEventsDropDelegate::eventMimeData(store->id, grabbed - start);
            // Done before the drag, which runs an event loop of its own: with no press left, a
            // layout that comes in meanwhile is applied at once. `press` refers into m_press, so
            // it must not be read from here on.
            m_press.reset();
            dragStarter()(m_surface, data);
            // The drag has ended, dropped or not: the blocks show what the shared file holds.
            apply(m_pendingLayout.value_or(m_layout));
            m_pendingLayout.reset();
            if (m_surface)
                m_surface->update();
        }
        return true;
    }
    const auto store = m_tasks[size_t(press.index)].store;
    if (press.zone == Zone::top) {
        store.send(PlannerTaskFeature::OnTopDrag{dy});
    } else if (press.zone == Zone::bottom) {
        store.send(PlannerTaskFeature::OnBottomDrag{dy});
    } else {
        // A task is moved by its store and not by a QDrag, so the press stays and both actions go
        // out on each move. A drag that began on the checkbox ends up here as well.
        store.send(PlannerTaskFeature::OnDrag{store->id}, kBlockSpring);
        store.send(PlannerTaskFeature::UpdatePosition{delta.x(), dy});
    }
    return true;
}

bool TimedDayBlocks::mouseRelease(QMouseEvent* event, QPointF point)
{
    if (!m_press)
        return false;
    // A copy, as m_press is cleared before the press is used.
    const Press press = *m_press;
    m_press.reset();
    if (press.marker >= 0) {
        // The waiting layout goes in first here, so that the list shows the current items. The
        // markers may have changed with it, which is why the index and the rect are checked after.
        finishPress();
        // Released over the marker it was pressed on.
        if (press.marker < m_markers.size() && markerRect(press.marker).contains(point))
            showHidden(press.marker, event ? event->position() - point : QPointF());
        return true;
    }
    if (press.kind == Kind::event) {
        // The actions go out before finishPress(), which may rebuild the lists and make the index
        // void. An event dragged by its body does not get here, as mouseMove() has already cleared
        // its press, so there is no branch for it.
        const auto store = m_events[size_t(press.index)].store;
        if (!press.dragging)
            store.send(EventFeature::EventTapped{}, kBlockSpring);
        else if (press.zone == Zone::top || press.zone == Zone::bottom)
            store.send(EventFeature::PerformLengthUpdate{press.zone == Zone::top ? EventFeature::EventEdge::top
                                                                                 : EventFeature::EventEdge::bottom},
                       kBlockSpring);
    } else {
        const auto store = m_tasks[size_t(press.index)].store;
        // The checkbox counts only without a drag; a task dragged by it is dropped like any other.
        if (!press.dragging && press.zone == Zone::checkbox)
            store.send(PlannerTaskFeature::DoneButtonTapped{}, arch::Animation::spring(500));
        else if (!press.dragging)
            store.send(PlannerTaskFeature::TaskTapped{}, kBlockSpring);
        else if (press.zone == Zone::top || press.zone == Zone::bottom)
            store.send(PlannerTaskFeature::PerformLengthUpdate{}, kBlockSpring);
        else
            store.send(PlannerTaskFeature::PerformDrop{}, kBlockSpring);
    }
    finishPress();
    return true;
}

// Ends the gesture and lets in the layout that waited for it. Call it after the last use of a
// press's index.
void TimedDayBlocks::finishPress()
{
    m_press.reset();
    if (m_pendingLayout) {
        const Layout next = *m_pendingLayout;
        m_pendingLayout.reset();
        apply(next);
    }
}

// `origin` is the way from the column's coordinates to those of the surface. The release works it
// out as the event's own position less the point it was given.
void TimedDayBlocks::showHidden(int index, QPointF origin)
{
    if (!m_surface || index < 0 || index >= m_markers.size())
        return;
    if (m_list)
        m_list->close();
    const DayColumnLayout::Marker& marker = m_markers[index];
    auto* list = new Popover(m_surface, QObject::tr("%n more", nullptr, int(marker.ids.size())));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(6, 6, 6, 6);
    rows->setSpacing(2);
    // Sized in device pixels: at a ratio of 2 it has 48 by 48, and still measures 24 by 24 to the
    // painter.
    QPixmap dot(QSize(24, 24) * m_surface->devicePixelRatioF());
    dot.setDevicePixelRatio(m_surface->devicePixelRatioF());
    dot.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is used for the rows.
        QPainter p(&dot);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(2, 2, 20, 20));
    }
    // A row's handler may run when the list or this object has gone, so each has its own guard.
    // The handler keeps the id by value, because an index could point to another block by then.
    // activate() reads just the kind and the id, so the other fields of the item stay empty.
    const QPointer<QWidget> guard(list);
    const std::weak_ptr<int> alive = m_alive;
    auto addRow = [&](Kind kind, const QString& id, const QString& title, Date start, Date end, const QString& color) {
        const QString times = startText(start, m_layout.calendar) + QStringLiteral(" – ") + startText(end, m_layout.calendar);
        auto* row = new PickerButton(VelButtonStyle::primary, dot, Theme::colorFromHex(color), title, times,
                                     std::nullopt, false,
                                     [this, alive, guard, kind, id] {
                                         if (guard)
                                             guard->close();
                                         if (!alive.expired())
                                             activate(Item{kind, id, {}, {}, {}, {}, false});
                                     },
                                     list);
        row->setAccessibleName(title);
        row->setAccessibleDescription(times);
        row->setMinimumWidth(row->sizeHint().width() + 12); // a gap between the title and the times
        rows->addWidget(row);
    };
    // Each id is looked for among the events, then among the tasks. One that is in neither gets no
    // row.
    for (const QString& id : marker.ids) {
        const auto event = std::find_if(m_events.cbegin(), m_events.cend(), [&](const EventBlock& b) { return b.store->id == id; });
        if (event != m_events.cend()) {
            const auto& s = event->store.state();
            addRow(Kind::event, id, s.event.title.isEmpty() ? QObject::tr("New Event") : s.event.title,
                   s.event.startDate, s.event.endDate, s.color);
            continue;
        }
        const auto task = std::find_if(m_tasks.cbegin(), m_tasks.cend(), [&](const TaskBlock& b) { return b.store->id == id; });
        if (task != m_tasks.cend()) {
            const auto& s = task->store.state();
            addRow(Kind::task, id, s.task.title, s.task.startDate.value_or(Date()), s.endDate, s.color);
        }
    }
    list->setMinimumWidth(220);
    // Has to come before the place is worked out, which needs the list's final width.
    list->adjustSize();
    // Beside the marker at its top, on its leading side where the window has room, so the marker stays in sight.
    const QRectF r = markerRect(index).translated(origin);
    // Tries the left side with a gap of 4. For a marker at 100 and a list 220 wide, x is -124:
    // with the surface 150 into the window that is 26 and fits, with it at 60 it is -64, and the
    // list goes to the right of the marker instead.
    int x = int(std::floor(r.left())) - 4 - list->width();
    if (m_surface->mapTo(m_surface->window(), QPoint(x, 0)).x() < 0)
        x = int(std::ceil(r.right())) + 4;
    // Remembered so that the next list, or the destructor, can close this one.
    m_list = list;
    list->popUp(QPoint(x, int(r.top())));
}
