/*
 * Paints one project row and turns pointer, key and drag events into callbacks or actions on its
 * ProjectRowFeature store. The observer set up in init repaints the row whenever the store reports
 * a change. A press ends either as a tap, which runs the callback, or as a drag. During a drag,
 * the row under the pointer sends DragEntered and clears the shared destination again when the
 * pointer leaves it. The row being dragged waits in QDrag::exec and sends PerformDrop afterwards,
 * so the destination has to stay in the shared state until then.
 */
#include "Navigation/Sidebar/SidebarButton.h"

#include "Components/Base/AccessibleRole.h"
#include "Components/Alert/AlertView.h"
#include "Components/Pickers/Pickers.h"
#include "Components/Popover/Popover.h"
#include "Navigation/Sidebar/AreaRowDropDelegate.h"
#include "Style/Assets/Assets.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Icons/IconManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/ProjectColor.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"

#include <QDialog>
#include <QContextMenuEvent>
#include <QDrag>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

namespace {
const arch::Animation kQuickSpring = arch::Animation::spring(150);
const arch::Animation kListSpring = arch::Animation::spring(500);
constexpr int kPadding = 16; // the default padding
} // namespace

// Gives the Today page the shape of a project, so one painting path serves pages and projects
// alike. The title goes through tr on each call, so it is in the language active when the row is
// made.
Project SidebarButton::todayProject()
{
    return Project(Project::Arguments{.areaID = QStringLiteral("noArea"),
                                      .baseProject = false,
                                      .color = Color::customYellow().toHexString(),
                                      .userID = QString(),
                                      .icon = QStringLiteral("star.fill"),
                                      .id = QStringLiteral("today"),
                                      .index = 0,
                                      .internalID = std::nullopt,
                                      .isEncrypted = false,
                                      .notes = QString(),
                                      .tasks = {},
                                      .title = tr("Today")});
}

// Starts from the Today project and replaces the four fields that differ, so both pages share the
// same area, index and empty task list.
Project SidebarButton::plannerProject()
{
    Project planner = todayProject();
    planner.id = QStringLiteral("planner");
    planner.icon = QStringLiteral("calendar");
    planner.color = Color::customRed().toHexString();
    planner.title = tr("Planner");
    return planner;
}

QString SidebarButton::deleteTitle(const Project& project)
{
    if (project.title.isEmpty())
        return tr("Delete Project?");
    return tr("Delete \"%1\" Project?").arg(project.title);
}

SidebarButton::SidebarButton(const Project& project, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_store(ProjectRowFeature::State(project)), m_page(Panel::project(project.id)),
      m_onTap(std::move(onTap))
{
    init();
}

// The page decides which project is painted, while m_page keeps the page as given; isSelectedShown
// compares that page, not the project.
SidebarButton::SidebarButton(const Panel& page, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent),
      m_store(ProjectRowFeature::State(page == Panel::today() ? todayProject() : plannerProject())), m_page(page),
      m_onTap(std::move(onTap))
{
    init();
}

void SidebarButton::init()
{
    setAttribute(Qt::WA_Hover);
    setAcceptDrops(true);
    // Keyboard focus is what lets keyPressEvent receive Return, Enter and Space.
    setFocusPolicy(Qt::StrongFocus);
    AccessibleRole::set(this, QAccessible::ListItem);
    // The background is painted 32 high and the widget is 34, leaving a 2 pixel strip at the
    // bottom for the drop marker's line.
    setFixedHeight(kRowHeight + 2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(shownTitle());
    m_store.observe(static_cast<QObject*>(this), std::function<void()>([this] {
        // The accessible name is a stored copy and must be set again after a title change; the
        // painted title is read afresh in paintEvent.
        setAccessibleName(shownTitle());
        update();
    }));
}

QString SidebarButton::shownTitle() const
{
    const QString title = m_store.state().project.title;
    return title.isEmpty() ? tr("New Project") : title;
}

bool SidebarButton::isSelectedShown() const
{
    return m_store.state().selectedPage.value() == m_page;
}

// True on the row that is the current drop destination, unless that row is itself being dragged.
// With "a" dragged over "b", row "b" shows the marker; with "a" over itself, no marker appears.
bool SidebarButton::showsDropIndicator() const
{
    const auto& s = m_store.state();
    return s.dropDestination.value() == std::optional<QString>(s.project.id)
        && !s.draggedProjects.value().contains(s.project.id);
}

QColor SidebarButton::backgroundColor() const
{
    // Selection is tested first, so a selected row keeps its colour under the pointer.
    if (isSelectedShown())
        return Theme::selection();
    return m_hovering ? Theme::hover() : QColor(Qt::transparent);
}

QStringList SidebarButton::menuItems() const
{
    if (ProjectRowFeature::isFixedRow(m_store.state().project.id))
        return {};
    return {tr("Change Icon"), tr("Delete")};
}

void SidebarButton::paintEvent(QPaintEvent*)
{
    const Project& project = m_store.state().project;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF row(0, 0, width(), kRowHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColor());
    p.drawRoundedRect(row, 6, 6);
    const QColor tint = Theme::projectColor(project);
    const QRectF icon(kPadding, (kRowHeight - 16) / 2.0, 16, 16);
    if (project.icon == QLatin1String("star.fill") || project.icon == QLatin1String("calendar")) {
        QPixmap image = Assets::pixmap(project.icon, QSize(16, 16), devicePixelRatioF());
        QPainter tinted(&image);
        // SourceIn keeps the icon's alpha and replaces its colour, so the fill takes the icon's
        // shape instead of covering the square.
        tinted.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tinted.fillRect(image.rect(), tint);
        // Painting on the pixmap has to end before the pixmap is drawn with the other painter.
        tinted.end();
        p.drawPixmap(icon.toRect(), image);
    } else {
        SymbolIcons::paint(p, icon, project.icon, tint, 14);
    }
    const QFont font = customFont(TextStyle::Body);
    p.setFont(font);
    p.setPen(project.title.isEmpty() ? Theme::customGray() : palette().color(QPalette::WindowText));
    // The icon spans x 16 to 32, so the text starts at 40 and ends 16 before the right edge. A row
    // 160 wide leaves 104 for the title before it is elided.
    const QRectF text(icon.right() + 8, 0, width() - icon.right() - 8 - kPadding, kRowHeight);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(font).elidedText(shownTitle(), Qt::ElideRight, text.width()));
    if (showsDropIndicator()) {
        // The drop marker: an accent line with a ring at its leading end.
        const QColor accent = Theme::customAccent();
        // At a height of 34 the line covers y 32 to 34. Both ellipses are centred on (16, 33), the
        // line's leading end, and the inner one is filled with the sidebar background to make the
        // ring.
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(kPadding, height() - 2, width() - 2 * kPadding, 2), 1, 1);
        p.drawEllipse(QRectF(kPadding - 4, height() - 5, 8, 8));
        p.setBrush(Theme::customSidebarBackground());
        p.drawEllipse(QRectF(kPadding - 2, height() - 3, 4, 4));
    }
}

void SidebarButton::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    update();
}

void SidebarButton::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

void SidebarButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position();
}

void SidebarButton::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is the sum of both axes: a move of (0.2, 0.2) gives 0.4 and is ignored, while
    // one whole pixel passes.
    if (!m_pressAt || (event->position() - *m_pressAt).manhattanLength() < 0.5)
        return;
    // Clearing the press here keeps the later release from counting as a tap, and keeps further
    // moves from starting a second drag.
    m_pressAt.reset();
    const QString id = m_store.state().project.id;
    if (ProjectRowFeature::isFixedRow(id))
        return; // pages and built-in lists stay where they are
    m_store.send(ProjectRowFeature::RowDragged{event->globalPosition()}, kQuickSpring);
    auto* data = new QMimeData;
    data->setData(SidebarDrag::projectMimeType, id.toUtf8());
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data, and Qt deletes the drag object itself after exec.
    drag->setMimeData(data);
    drag->setPixmap(grab());
    // This blocks in a nested event loop until the drag ends, while the target rows receive their
    // drag events. The result is not used: PerformDrop is sent after a cancelled drag too.
    drag->exec(Qt::MoveAction);
    // The dragged row performs the drop once the drag has ended.
    m_store.send(ProjectRowFeature::PerformDrop{}, kQuickSpring);
}

void SidebarButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the row cancels the tap, and m_pressAt is already empty if the press
    // became a drag.
    if (m_pressAt && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    m_pressAt.reset();
}

void SidebarButton::keyPressEvent(QKeyEvent* event)
{
    // With no callback set, these keys fall through to QWidget, which leaves them for the parent.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SidebarButton::contextMenuEvent(QContextMenuEvent* event)
{
    if (menuItems().isEmpty())
        return;
    // The labels here repeat those in menuItems, so a change to one list needs the same change in
    // the other.
    QMenu menu(this);
    menu.addAction(tr("Change Icon"), this, &SidebarButton::changeIcon);
    menu.addAction(tr("Delete"), this, &SidebarButton::confirmDelete);
    menu.exec(event->globalPos());
}

void SidebarButton::changeIcon()
{
    auto* popover = new Popover(this, tr("Project Icon"));
    auto* layout = new QVBoxLayout(popover);
    auto* title = new QLabel(tr("Project Icon"), popover);
    applyCustomFont(title, TextStyle::Callout, QFont::DemiBold);
    Theme::colorText(title, &Theme::customGray);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // The picker is a child of the popover, so its callback can hold the raw popover pointer. The
    // choice is sent to the store before the popover closes.
    auto* picker = new IconPicker(IconManager::icons(), m_store.state().project.icon, [this, popover](const QString& icon) {
        m_store.send(ProjectRowFeature::IconSelected{icon}, kListSpring);
        popover->close();
    }, popover);
    picker->setFixedWidth(480);
    layout->addWidget(picker);
    m_iconPopover = popover;
    popover->popUp(QPoint(kPadding, height()));
}

void SidebarButton::confirmDelete()
{
    // The answer holds the row's store and its sheet, not the row: rows are made again when the projects
    // change, while the question is open or within the deletion itself.
    auto sheet = std::make_shared<QPointer<QDialog>>();
    // The button's action is built before the dialog exists, so it holds a shared slot that is
    // filled once present returns.
    auto* alert = new AlertView(deleteTitle(m_store.state().project), tr("All tasks in this project will be deleted."),
                                AlertAction{tr("Delete"), AlertActionStyle::destructive,
                                            [store = m_store, sheet] {
                                                store.send(ProjectRowFeature::DeleteConfirmationButtonTapped{});
                                                // The slot is tested after the send because the
                                                // deletion may already have destroyed the dialog, in
                                                // which case the QPointer reads as null.
                                                if (*sheet)
                                                    (*sheet)->accept();
                                            }});
    *sheet = AlertView::present(alert, this);
    m_deleteConfirmation = *sheet;
}

bool SidebarButton::accepts(const QMimeData* data) const
{
    if (!data || !data->hasFormat(SidebarDrag::projectMimeType))
        return false;
    const QString id = QString::fromUtf8(data->data(SidebarDrag::projectMimeType));
    // The id must name a project in the shared list, so an unknown or empty id is refused unless
    // listed, and fixed rows cannot be moved.
    return m_store.state().allProjects.value().contains(id) && !ProjectRowFeature::isFixedRow(id);
}

void SidebarButton::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends move events only to a widget that accepted the enter event, so both go through the
    // same check.
    dragMoveEvent(event);
}

void SidebarButton::dragMoveEvent(QDragMoveEvent* event)
{
    if (!accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Move events keep arriving while the pointer is over the row; the comparison sends
    // DragEntered only when the destination is not yet this row.
    if (m_store.state().dropDestination.value() != std::optional<QString>(m_store.state().project.id))
        m_store.send(ProjectRowFeature::DragEntered{}, kQuickSpring);
}

void SidebarButton::dragLeaveEvent(QDragLeaveEvent*)
{
    // A drag that leaves the row no longer drops on it.
    const QString id = m_store.state().project.id;
    // The destination is cleared only if it still names this row, so one already set by another
    // row survives. Test and reset share one lock.
    SharedKey::dropDestination().withLock([&id](std::optional<QString>& destination) {
        if (destination == id)
            destination.reset();
    });
}

void SidebarButton::dropEvent(QDropEvent* event)
{
    // This only answers the drag. The reordering follows in the source row, when exec returns and
    // PerformDrop is sent.
    if (accepts(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}
