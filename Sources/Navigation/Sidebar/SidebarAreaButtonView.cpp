/*
 * Shows one area of the sidebar as a header row with its project buttons below, and carries its
 * renaming, icon choice, deletion and drags. The row widget turns mouse, key and drag events into
 * store actions, and the view redraws when the store changes. The project buttons follow the
 * shared project list through an observer of their own. Renaming is local to the view until
 * submitRename sends the title. The area with the id in kNoArea gets no header row, only its
 * projects, so the methods that need the row or its field check for it first.
 */
#include "Navigation/Sidebar/SidebarAreaButtonView.h"

#include "Components/Base/AccessibleRole.h"

#include "Components/Alert/AlertView.h"
#include "Components/Pickers/Pickers.h"
#include "Components/Popover/Popover.h"
#include "Navigation/Sidebar/AreaRowDropDelegate.h"
#include "Navigation/Sidebar/SidebarButton.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Icons/IconManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"

#include <QDialog>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {
const QString kNoArea = QStringLiteral("noArea");
const arch::Animation kQuickSpring = arch::Animation::spring(150);
const arch::Animation kListSpring = arch::Animation::spring(500);
constexpr int kRowHeight = 32;
constexpr int kPadding = 16; // the default padding

// Reads the shared list anew at each call. Projects with equal indexes keep their order in that
// list, so repeated calls agree.
QList<Project> projectsOf(const QString& areaID)
{
    QList<Project> projects;
    for (const Project& project : SharedKey::allProjects().value())
        if (project.areaID == areaID)
            projects.append(project);
    std::stable_sort(projects.begin(), projects.end(), [](const Project& a, const Project& b) { return a.index < b.index; });
    return projects;
}

} // namespace

// The row itself: painted, a drag source and a drop target.
class AreaRowWidget : public QWidget {
public:
    explicit AreaRowWidget(SidebarAreaButtonView* owner) : QWidget(owner), m_owner(owner)
    {
        setAttribute(Qt::WA_Hover);
        // Without this Qt sends the row no drag events, and it could not be a drop target.
        setAcceptDrops(true);
        setFixedHeight(kRowHeight);
        // Lets the row take focus, which the key handling needs and to which a finished rename
        // returns.
        setFocusPolicy(Qt::StrongFocus);
        setContextMenuPolicy(Qt::DefaultContextMenu);
    }

    bool isHovering = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AreaRowFeature::State& s = m_owner->m_store.state();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isHovering ? Theme::hover() : QColor(Qt::transparent));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        const QRectF icon(kPadding, (height() - 12) / 2.0, 12, 12);
        SymbolIcons::paint(p, icon, s.area.icon, Theme::customGray(), 12);
        // During a rename the field lies over this spot, so the title is not painted beneath it.
        if (!m_owner->m_isTextFieldEnabled) {
            const QFont font = customFont(TextStyle::Body, QFont::Medium);
            p.setFont(font);
            p.setPen(s.area.title.isEmpty() ? Theme::customLightGray() : Theme::customGray());
            // In a row 300 wide the icon ends at 28, the text starts at 36 and is 228 wide, ending
            // at 264. The chevron begins at 272, so the text keeps clear of it even while it is
            // hidden.
            const QRectF text(icon.right() + 8, 0, width() - icon.right() - 8 - kPadding - 20, height());
            const QString title = s.area.title.isEmpty() ? QObject::tr("New Area") : s.area.title;
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QFontMetricsF(font).elidedText(title, Qt::ElideRight, text.width()));
        }
        if (isHovering) {
            const QRectF chevron(width() - kPadding - 12, (height() - 12) / 2.0, 12, 12);
            SymbolIcons::paint(p, chevron, m_owner->chevronSymbol(), Theme::customGray(), 11);
        }
        // A thin line along the bottom edge with a ring at its left end; the ring is an accent
        // disc with a smaller disc in the background colour on top.
        if (m_owner->showsDropIndicator()) {
            const QColor accent = Theme::customAccent();
            p.setBrush(accent);
            p.drawRoundedRect(QRectF(kPadding, height() - 2, width() - 2 * kPadding, 2), 1, 1);
            p.drawEllipse(QRectF(kPadding - 4, height() - 5, 8, 8));
            p.setBrush(Theme::customSidebarBackground());
            p.drawEllipse(QRectF(kPadding - 2, height() - 3, 4, 4));
        }
    }

    // The field is in no layout, so it has to be fitted by hand at each new width.
    void resizeEvent(QResizeEvent*) override { m_owner->placeRenameField(); }

    void enterEvent(QEnterEvent*) override
    {
        isHovering = true;
        update();
    }
    void leaveEvent(QEvent*) override
    {
        isHovering = false;
        update();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Only the left button arms a drag or a click.
        if (event->button() == Qt::LeftButton)
            m_pressAt = event->position();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Small movements below the system's drag distance still count as a click; without an
        // armed press nothing starts.
        if (!m_pressAt || (event->position() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        // Disarmed before the drag, so later moves do not start a second one and the release is
        // not taken as a tap.
        m_pressAt.reset();
        const auto& store = m_owner->m_store;
        store.send(AreaRowFeature::RowDragged{mapTo(window(), event->position().toPoint())}, kQuickSpring);
        auto* data = new QMimeData;
        // The area travels as its id in UTF-8 under the type for areas; the drop delegate judges
        // the drag by this data.
        data->setData(SidebarDrag::areaMimeType, store.state().area.id.toUtf8());
        auto* drag = new QDrag(this);
        // The drag takes ownership of the data.
        drag->setMimeData(data);
        drag->setPixmap(grab());
        // This call returns only when the drag is over, while other rows go on getting their drag
        // events. Its result is not used: the outcome is read from the shared destination.
        drag->exec(Qt::MoveAction);
        // The dragged row performs the drop once the drag has ended.
        store.send(AreaRowFeature::PerformDrop{}, kQuickSpring);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A tap needs a press that began on this row, did not become a drag and ended inside it.
        if (m_pressAt && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_owner->m_store.send(AreaRowFeature::RowTapped{}, kQuickSpring);
        m_pressAt.reset();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            m_owner->m_store.send(AreaRowFeature::RowTapped{}, kQuickSpring);
            return;
        }
        // Other keys are passed on, so the parent can still handle them.
        QWidget::keyPressEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // The menu lives on the stack; exec waits for the choice, so it outlasts its use.
        QMenu menu(this);
        menu.addAction(QObject::tr("Rename"), m_owner, &SidebarAreaButtonView::rename);
        menu.addAction(QObject::tr("Change Icon"), m_owner, &SidebarAreaButtonView::changeIcon);
        menu.addAction(QObject::tr("Delete"), m_owner, &SidebarAreaButtonView::confirmDelete);
        menu.exec(event->globalPos());
    }

    void dragEnterEvent(QDragEnterEvent* event) override { offer(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { offer(event); }
    // A drag that leaves the row no longer drops on it.
    void dragLeaveEvent(QDragLeaveEvent*) override
    {
        // The destination is cleared only while it is still this row, so one already set by
        // another row is kept.
        const QString id = m_owner->m_store.state().area.id;
        SharedKey::dropDestination().withLock([&id](std::optional<QString>& destination) {
            if (destination == id)
                destination.reset();
        });
    }
    void dropEvent(QDropEvent* event) override
    {
        // Only answers Qt whether the drop is taken; the move itself is not made here.
        if (delegate().accepts(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

private:
    // Built anew for each event, so the answer follows the areas and projects as they are at that
    // moment in the drag.
    AreaRowDropDelegate delegate() const
    {
        return AreaRowDropDelegate(m_owner->m_store.state().area.id, SharedKey::allAreas().value(),
                                   SharedKey::allProjects().value());
    }

    // Serves both entering and moving, as the enter event derives from the move event. A refused
    // drag sends no DragEntered, so it does not make this row the destination.
    void offer(QDragMoveEvent* event)
    {
        if (!delegate().accepts(event->mimeData())) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        m_owner->m_store.send(AreaRowFeature::DragEntered{}, kQuickSpring);
    }

    SidebarAreaButtonView* m_owner;
    // Where the left button went down; empty when there is no press or it has become a drag.
    std::optional<QPointF> m_pressAt;
};

// The row and the project container are made before the first rebuildProjects and refresh, which
// use them, and the observers come last, so they find a finished view.
SidebarAreaButtonView::SidebarAreaButtonView(const Area& area, QWidget* parent)
    : QWidget(parent), m_store(AreaRowFeature::State(area)), m_areaTitle(area.title)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (area.id != kNoArea) {
        auto* row = new AreaRowWidget(this);
        m_row = row;
        // Read as a list item that opens and closes its projects, not as a filler.
        AccessibleRole::set(row, QAccessible::ListItem);
        AccessibleRole::setExpanded(row, area.isExpanded);
        row->setAccessibleName(area.title.isEmpty() ? tr("New Area") : area.title);
        row->setAccessibleDescription(tr("Area"));
        m_renameField = new QLineEdit(row);
        m_renameField->setPlaceholderText(tr("New Area"));
        m_renameField->setFrame(false);
        m_renameField->setAccessibleName(tr("Area title"));
        m_renameField->hide();
        applyCustomFont(m_renameField, TextStyle::Body);
        // Lets eventFilter see the field's keys and focus changes before the field does.
        m_renameField->installEventFilter(this);
        layout->addWidget(row);
    }
    m_projects = new QWidget(this);
    m_projectsLayout = new QVBoxLayout(m_projects);
    // Projects are indented beneath a header row; with none above them they start at the left
    // edge.
    m_projectsLayout->setContentsMargins(area.id == kNoArea ? 0 : kPadding, 0, 0, 0);
    m_projectsLayout->setSpacing(0);
    layout->addWidget(m_projects);
    rebuildProjects();
    refresh();
    m_store.observe(static_cast<QObject*>(this), std::function<void()>([this] { refresh(); }));
    // The row's state holds no projects, so changes to them have to be watched separately from the
    // store.
    SharedKey::allProjects().observe(this, [this](const arch::IdentifiedArray<Project>&) { rebuildProjects(); });
}

QString SidebarAreaButtonView::chevronSymbol() const
{
    return m_store.state().area.isExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}

// Projects without an area are always shown, as there is no header to open them with. Others show
// only when the area is expanded and no area is being dragged, so during such a drag the areas
// stand as single rows.
bool SidebarAreaButtonView::showsProjects() const
{
    const auto& s = m_store.state();
    if (s.area.id == kNoArea)
        return true;
    return s.draggedAreas.value().isEmpty() && s.area.isExpanded;
}

// The indicator is left out on an area that is itself being dragged, even when it is the
// destination.
bool SidebarAreaButtonView::showsDropIndicator() const
{
    const auto& s = m_store.state();
    return s.area.id != kNoArea && s.dropDestination.value() == std::optional<QString>(s.area.id)
        && !s.draggedAreas.value().contains(s.area.id);
}

QStringList SidebarAreaButtonView::shownProjectTitles() const
{
    QStringList titles;
    if (!showsProjects())
        return titles;
    // Reads the buttons in the layout and not the project list, so the answer is what the view
    // really holds.
    for (int i = 0; i < m_projectsLayout->count(); ++i)
        if (auto* button = qobject_cast<SidebarButton*>(m_projectsLayout->itemAt(i)->widget()))
            titles.append(button->shownTitle());
    return titles;
}

// Runs at each store change. Only visibility, accessible state and the row's picture are renewed;
// the buttons are left to rebuildProjects.
void SidebarAreaButtonView::refresh()
{
    m_projects->setVisible(showsProjects());
    if (m_row) {
        const QString title = m_store.state().area.title;
        m_row->setAccessibleName(title.isEmpty() ? tr("New Area") : title);
        AccessibleRole::setExpanded(m_row, m_store.state().area.isExpanded);
        m_row->update();
    }
}

void SidebarAreaButtonView::rebuildProjects()
{
    const QList<Project> projects = projectsOf(m_store.state().area.id);
    QStringList ids;
    // One text for each project, made of the fields whose change needs new buttons. The separator
    // keeps neighbouring fields apart, so \"ab\" with \"c\" differs from \"a\" with \"bc\". A new
    // order changes the list as well, while a change to other fields keeps the buttons.
    for (const Project& project : projects)
        ids.append(project.id + QLatin1Char('\x1f') + project.title + QLatin1Char('\x1f') + project.icon
                   + QLatin1Char('\x1f') + project.color);
    if (ids == m_projectIds)
        return;
    m_projectIds = ids;
    // Deleted later: the store work that changed the projects may have finished within a row's own
    // event (its drop), and the row is still on the stack.
    while (QLayoutItem* item = m_projectsLayout->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            // Hidden at once, because deleteLater leaves the button alive until control is back in
            // the event loop and it would show beside its replacement.
            row->hide();
            row->deleteLater();
        }
        // takeAt hands over the layout item; deleting it does not delete the widget it holds.
        delete item;
    }
    // Each button captures its id by value, as it outlives the loop variable.
    for (const Project& project : projects)
        m_projectsLayout->addWidget(new SidebarButton(
            project, [id = project.id] { SharedKey::selectedPage().set(Panel::project(id)); }, m_projects));
    (void)kListSpring;
}

void SidebarAreaButtonView::setArea(const Area& area)
{
    // An equal area sends nothing, so the view is not refreshed without need.
    if (area == m_store.state().area)
        return;
    // Outside a rename the field starts from the title as it is now, not as the row was made.
    if (!m_isTextFieldEnabled)
        m_areaTitle = area.title;
    m_store.send(VEL_BINDING(AreaRowFeature::State, area, area));
}

// Acts only while a rename is open. Handled keys return true and do not reach the field; a focus
// change is passed on, so the field can finish its own work.
bool SidebarAreaButtonView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_renameField && m_isTextFieldEnabled) {
        // Escape ends the rename, before any window-wide Escape.
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Accepting the override makes Qt deliver Escape as an ordinary key press to the
            // field, which the next branch handles, and not as a shortcut.
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // The typed text is dropped: m_areaTitle is not changed, so the next rename starts
            // from the earlier title.
            endRename();
            m_row->setFocus(Qt::OtherFocusReason);
            return true;
        }
        // Return ends the rename here: the field would pass it on to the row, which takes it as a
        // click and folds the area.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                submitRename();
                return true;
            }
        }
        // Leaving the field keeps what was typed; its own context menu does not leave it.
        if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            // An unchanged title closes the field without a save.
            if (m_renameField->text() == m_store.state().area.title)
                endRename();
            else
                submitRename();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SidebarAreaButtonView::endRename()
{
    // The flag must fall before the field is hidden. Hiding a focused field sends FocusOut, and
    // with the flag still set eventFilter would submit the text that Escape has just dropped.
    m_isTextFieldEnabled = false;
    m_renameField->hide();
    m_row->update();
}

void SidebarAreaButtonView::rename()
{
    if (!m_renameField)
        return;
    // Set before the repaint, so the painted title makes way for the field.
    m_isTextFieldEnabled = true;
    m_renameField->setText(m_areaTitle);
    placeRenameField();
    m_renameField->show();
    m_renameField->setFocus();
    m_row->update();
}

void SidebarAreaButtonView::placeRenameField()
{
    // The field starts at 36, where the title does, and leaves out 72 of the row's width: 228 in a
    // row of 300. In a row of 120 that would be 48, so the minimum of 80 applies.
    if (m_renameField)
        m_renameField->setGeometry(kPadding + 20, 4, std::max(80, m_row->width() - 2 * kPadding - 40), kRowHeight - 8);
}

void SidebarAreaButtonView::submitRename()
{
    // A rename that has already ended is not saved again.
    if (!m_isTextFieldEnabled)
        return;
    m_areaTitle = m_renameField->text();
    // Asked before the field is hidden, which takes its focus away. After Return the focus goes to
    // the row; when the user has moved elsewhere the field no longer has it, and the row does not
    // pull it back.
    const bool hadFocus = m_renameField->hasFocus();
    endRename();
    if (hadFocus)
        m_row->setFocus(Qt::OtherFocusReason);
    // The binding puts the new title into the row's state first, so it shows without waiting for
    // the save; the second action then has it stored.
    m_store.send(VEL_BINDING(AreaRowFeature::State, area.title, m_areaTitle));
    m_store.send(AreaRowFeature::SaveAreaTitle{m_areaTitle});
}

void SidebarAreaButtonView::changeIcon()
{
    if (!m_row)
        return;
    auto* popover = new Popover(m_row, tr("Area Icon"));
    auto* layout = new QVBoxLayout(popover);
    auto* title = new QLabel(tr("Area Icon"), popover);
    applyCustomFont(title, TextStyle::Callout, QFont::DemiBold);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // The current icon is handed over as the selection. A choice is sent to the store before the
    // popover closes.
    auto* picker = new IconPicker(IconManager::icons(), m_store.state().area.icon, [this, popover](const QString& icon) {
        m_store.send(AreaRowFeature::IconSelected{icon}, kListSpring);
        popover->close();
    }, popover);
    picker->setFixedWidth(480);
    layout->addWidget(picker);
    m_iconPopover = popover;
    // Opens just below the row, in line with its icon.
    popover->popUp(QPoint(kPadding, m_row->height()));
}

void SidebarAreaButtonView::confirmDelete()
{
    if (!m_row)
        return;
    const QString title = tr("Delete \"%1\" Area?").arg(m_store.state().area.title);
    // The answer holds the row's store and its sheet, not the row: rows are made again when the areas
    // change, while the question is open or within the deletion itself.
    auto sheet = std::make_shared<QPointer<QDialog>>();
    auto* alert = new AlertView(title, tr("All projects in this area will also be deleted"),
                                AlertAction{tr("Delete"), AlertActionStyle::destructive,
                                            [store = m_store, sheet] {
                                                store.send(AreaRowFeature::DeleteConfirmationButtonTapped{});
                                                // The deletion is sent first and may take this view
                                                // and its dialog with it; the QPointer is then null
                                                // and accept is skipped.
                                                if (*sheet)
                                                    (*sheet)->accept();
                                            }});
    *sheet = AlertView::present(alert, this);
    m_deleteConfirmation = *sheet;
}
