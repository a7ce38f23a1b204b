/*
 * Shows one project or built-in list as a page and turns clicks, typing, keys and drops into
 * actions on a ProjectFeature store. The constructor builds the widgets first and then registers
 * observers; each observer picks out a small part of the state and calls a refresh method that
 * brings the widgets in line with it. Sections, the task editor and the project sheet are child
 * views created and dropped by those refreshes. The first show sends the initial load actions,
 * because the onChange handlers skip the values present at construction.
 */
#include "Projects/ProjectFeature/ProjectView.h"

#include "Components/Base/ClearField.h"
#include "Components/Base/Divider.h"
#include "Components/Base/SteadyScrollBar.h"
#include "Components/Alert/AlertView.h"

#include "Components/Base/WindowShortcuts.h"
#include "Components/Buttons/VelIconButton.h"
#include "Components/Editor/EditorOverlay.h"
#include "Projects/ProjectEditor/ProjectEditorView.h"
#include "Projects/ProjectFeature/CompletedTasksView.h"
#include "Projects/ProjectFeature/ProjectEmptyStateView.h"
#include "Projects/ProjectSection/ProjectSectionView.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/ProjectColor.h"
#include "Style/Theme/Theme.h"
#include "Tasks/Editor/EditTaskView.h"
#include "Tasks/TaskDropDelegate.h"
#include "Tasks/TaskListView.h"

#include <QDragEnterEvent>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QUuid>
#include <QVBoxLayout>

using F = ProjectFeature;

namespace {

// The built-in lists are always there, loaded or not; a project only while `allProjects` holds it.
bool isListed(const ProjectFeature::State& s)
{
    return ProjectFeature::isBuiltInList(s.project.id) || s.allProjects->contains(s.project.id);
}

const arch::Animation kQuickSpring = arch::Animation::spring(150);
const arch::Animation kSettleSpring = arch::Animation::spring(500);
const arch::Animation kCloseSpring = arch::Animation::spring(300);
// Qt maps CTRL to the Command key on macOS, so these two follow the platform's usual modifier.
const QKeySequence kNewTask(Qt::CTRL | Qt::Key_N);
const QKeySequence kNewSection(Qt::CTRL | Qt::Key_M);
// Used twice: as the fixed width of the right column and as the least width placeEditor gives the
// editor panel.
constexpr int kRightColumnWidth = 248;

// Climbs the parent chain, so a label or button deep inside a row counts as part of its list. A
// null widget, which is what childAt returns for bare background, skips the loop and gives false.
bool insideTaskRow(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (qobject_cast<TaskListView*>(w))
            return true;
    return false;
}

// A description field that grows with its lines instead of scrolling.
class GrowingTextEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    QSize sizeHint() const override
    {
        // An empty text still reserves one line. With a line spacing of 17, three lines ask for 3
        // * 17 + 8 = 59 in height.
        const int lines = std::max(1, document()->lineCount());
        return QSize(QPlainTextEdit::sizeHint().width(), lines * fontMetrics().lineSpacing() + 8);
    }
    // Without this a tight layout could squeeze the field below its text, and with its scroll bars
    // switched off the hidden lines could not be scrolled to with a bar.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// Whether the page has no task and no section, looked at anew only when the
// shared arrays changed, and then only where they changed.
class ContentCheck {
public:
    // Runs inside an observer's selector, so it has to be cheap when nothing relevant changed. It
    // tries three ways in turn: the stored answer if both arrays still share storage with the last
    // ones, then a look at the changed tasks only, then a full scan.
    bool isEmpty(const ProjectFeature::State& s)
    {
        const arch::IdentifiedArray<TaskDo> tasks = s.allTasks.value();
        const arch::IdentifiedArray<ProjectSection> sections = s.allSections.value();
        if (m_last && m_id == s.id && m_tasks.sharesStorageWith(tasks) && m_sections.sharesStorageWith(sections))
            return *m_last;
        bool hasTasks = false;
        // The shortcut can only prove that a page which had tasks still has some. It says nothing
        // about a page that had none, or about another project, so those cases go to the scan
        // below.
        if (m_last && m_hasTasks && m_id == s.id) {
            // Tasks edited in place, none of them moved out of the page: it still has tasks.
            // A few writes, none of them took a task out of the page: it still has tasks.
            if (const auto difference = tasks.differenceFrom(m_tasks, 64)) {
                // True when a task was on this page before and is now deleted or in another
                // project. If a task goes from project P to Q while P is shown, old has P and now
                // has Q, so the shortcut is given up and the scan decides whether P has other
                // tasks. Tasks that arrive on the page do not matter here.
                auto leaves = [&](const QString& id) {
                    const TaskDo* old = m_tasks.byId(id);
                    const TaskDo* now = tasks.byId(id);
                    return old && old->projectID == s.id && (!now || now->projectID != s.id);
                };
                hasTasks = std::none_of(difference->changed.cbegin(), difference->changed.cend(), leaves)
                           && std::none_of(difference->moved.cbegin(), difference->moved.cend(), leaves)
                           && std::none_of(difference->removed.cbegin(), difference->removed.cend(), leaves);
            }
        }
        // Reached with false both when no usable difference was returned and when some task left
        // the page. The scan stops at the first match.
        if (!hasTasks)
            hasTasks = std::any_of(tasks.begin(), tasks.end(), [&](const TaskDo& task) { return task.projectID == s.id; });
        const bool hasSections = std::any_of(sections.begin(), sections.end(),
                                             [&](const ProjectSection& section) { return section.projectID == s.id; });
        m_id = s.id;
        // These copies are what the next call compares storage against, so they must be replaced
        // together with the answer they belong to.
        m_tasks = tasks;
        m_sections = sections;
        m_hasTasks = hasTasks;
        m_last = !hasTasks && !hasSections;
        return *m_last;
    }

private:
    QString m_id;
    arch::IdentifiedArray<TaskDo> m_tasks;
    arch::IdentifiedArray<ProjectSection> m_sections;
    bool m_hasTasks = false;
    // Unset until the first call, which keeps the empty starting arrays from being taken for a
    // known result.
    std::optional<bool> m_last;
};

} // namespace

// The page column: a click on it that no row takes ends the task editing.
class ProjectView::PageColumn : public QWidget {
public:
    PageColumn(std::function<void()> onClick, QWidget* parent) : QWidget(parent), m_onClick(std::move(onClick)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // childAt gives the deepest child under the pointer, or null on bare background; null
        // counts as outside the rows, so clicking empty space ends the editing too.
        if (event->button() == Qt::LeftButton && !insideTaskRow(childAt(event->position().toPoint())))
            m_onClick();
        // An accepted press stops here. If it went on to the parents, ProjectView::mousePressEvent
        // would send FinishTaskEdit as well.
        event->accept();
    }

private:
    std::function<void()> m_onClick;
};

// The project's symbol in its colour, 22 points in 6 points of padding, on a
// faint rounded tile while the pointer is over it.
class ProjectView::IconButton : public QWidget {
public:
    // Keeps no hover state of its own making: entering and leaving send HoveredIcon, the observer
    // in ProjectView sees the change, and refreshTitleBlock hands the result back through setLook.
    IconButton(arch::Store<ProjectFeature> store, QWidget* parent) : QWidget(parent), m_store(std::move(store))
    {
        // 22 for the symbol plus 6 on either side gives 34, which matches the rectangle used in
        // paintEvent.
        setFixedSize(34, 34);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(tr("Project details"));
    }
    void setLook(const QString& symbol, const QColor& color, bool hovering)
    {
        m_symbol = symbol;
        m_color = color;
        m_hovering = hovering;
        update();
    }
    bool showsHoverTile() const { return m_hovering; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_hovering) {
            QPainterPath tile;
            tile.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(tile, Theme::withOpacity(Theme::customGray(), 0.25));
        }
        SymbolIcons::paint(painter, QRectF(6, 6, 22, 22), m_symbol, m_color, 22);
    }
    void enterEvent(QEnterEvent*) override { m_store.send(F::HoveredIcon{true}, kQuickSpring); }
    void leaveEvent(QEvent*) override { m_store.send(F::HoveredIcon{false}, kQuickSpring); }
    // QWidget ignores presses by default; accepting this one makes the button the mouse grabber,
    // so the matching release arrives here and not at a parent.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The grab delivers the release even when the pointer has moved away, so the position is
        // checked: dragging off the icon before letting go cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_store.send(F::IconButtonTapped{}, kQuickSpring);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)
            m_store.send(F::IconButtonTapped{}, kQuickSpring);
        else
            QWidget::keyPressEvent(event);
    }

private:
    arch::Store<ProjectFeature> m_store;
    QString m_symbol;
    QColor m_color;
    bool m_hovering = false;
};

// Only the format is looked at, not the content. Missing data is refused, and the three drag
// handlers rely on that without a null check of their own.
bool ProjectView::ItemDropDelegate::canAccept(const QMimeData* data) const
{
    return data && data->hasFormat(TaskDropDelegate::mimeType());
}

// The dropped data is not read. A drop that reaches the page itself only ends the task editing and
// is reported as taken.
bool ProjectView::ItemDropDelegate::performDrop(const QMimeData*) const
{
    m_store.send(F::FinishTaskEdit{}, kQuickSpring);
    return true;
}

// The current dependencies are stored because section views, the completed list and the project
// sheet are created later, when another set may be current. The page must be built before the
// observers are registered, since their callbacks use its widgets.
ProjectView::ProjectView(arch::Store<ProjectFeature> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_dependencies(arch::DependencyValues::current()), m_drop(m_store)
{
    setAcceptDrops(true);
    setAccessibleName(m_store->project.title);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    auto* notFound = new QLabel(tr("Project not found"), this);
    notFound->setAlignment(Qt::AlignCenter);
    notFound->setTextFormat(Qt::PlainText);
    m_notFound = notFound;
    m_stack->addWidget(m_notFound);
    buildPage();
    m_stack->addWidget(m_page);

    m_store.observe(this, [](const F::State& s) { return isListed(s); }, [this](bool) { refreshFound(); });
    // The live icon is part of the watched value because refreshTitleBlock prefers the icon in
    // allProjects to the one in the page's own copy of the project. Without it, a change made only
    // in the shared array would not repaint the button.
    m_store.observe(this,
                    [](const F::State& s) {
                        const Project* live = s.allProjects->byId(s.project.id);
                        return std::make_tuple(s.project, s.isHoveringIcon, live ? live->icon : QString());
                    },
                    [this](const auto&) { refreshTitleBlock(); });
    // The cache sits behind a shared pointer so that copies of the selector use the same one, and
    // so that a const lambda can still update it.
    m_store.observe(this,
                    [content = std::make_shared<ContentCheck>()](const F::State& s) {
                        return std::make_tuple(content->isEmpty(s), s.project.id, s.project.icon, s.sectionStates);
                    },
                    [this](const auto&) { refreshContent(); });
    // Watches only which task is being edited, not its fields, so typing in the editor does not
    // lead to a rebuild of the panel.
    m_store.observe(this,
                    [](const F::State& s) {
                        return s.taskEditorState ? std::optional<QString>(s.taskEditorState->task.id) : std::nullopt;
                    },
                    [this](const auto&) { refreshEditor(); });
    m_store.observe(this, [](const F::State& s) { return s.showProjectEditor; }, [this](bool) { refreshSheet(); });
    // The alert follows the flag in both directions: setting it opens the dialog, and clearing it
    // closes a dialog that is still there.
    m_store.observe(this, [](const F::State& s) { return s.showDeleteAllAlert; }, [this](bool shown) {
        if (shown)
            presentDeleteAllAlert();
        else if (m_deleteAllDialog)
            m_deleteAllDialog->close();
    });

    // The page follows the shared arrays and the selection; not for their first values.
    m_store.onChange(this, [](const F::State& s) { return s.selectedTasks.value(); },
                     [this](const QStringList&) { m_store.send(F::SelectedTasksChanged{}); });
    m_store.onChange(this, [](const F::State& s) { return s.allProjects.value(); },
                     [this](const auto&) { m_store.send(F::UpdateProject{}, kSettleSpring); });
    m_store.onChange(this, [](const F::State& s) { return s.allSections.value(); },
                     [this](const auto&) { m_store.send(F::UpdateSections{}, kQuickSpring); });
}

// The sheet's parent is the window and not this view, so it would otherwise outlive the page.
// Deletion is deferred in case the sheet is still handling an event.
ProjectView::~ProjectView()
{
    if (m_sheet)
        m_sheet->deleteLater();
}

bool ProjectView::isOrdinary() const { return !F::isBuiltInList(m_store->project.id); }

// Runs once, from the constructor. The header goes into the column before the scroll area, which
// puts it on top and keeps it in place while the body scrolls.
void ProjectView::buildPage()
{
    m_page = new QWidget(this);
    auto* row = new QHBoxLayout(m_page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_column = new PageColumn([this] { m_store.send(F::FinishTaskEdit{}, kCloseSpring); }, m_page);
    m_column->setAccessibleName(tr("Project page"));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader();

    auto* scroll = new QScrollArea(m_column);
    scroll->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, scroll));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 16);
    // The title block and the content host must be added to the body's layout before anything is
    // put in them: buildTitleBlock and refreshContent ask these layouts for their parentWidget to
    // find the parent for new widgets.
    m_titleBlock = new QVBoxLayout;
    m_titleBlock->setContentsMargins(32, 16, 16, 8);
    m_titleBlock->setSpacing(8);
    bodyColumn->addLayout(m_titleBlock);
    m_contentHost = new QVBoxLayout;
    m_contentHost->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addLayout(m_contentHost);
    // The space left over goes below the content, not between its rows.
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    // The scroll area fills its widget; the page paints one background behind all.
    body->setAutoFillBackground(false);
    column->addWidget(scroll);
    buildTitleBlock();
    row->addWidget(m_column, 1);
    // A text field with the focus keeps these keys for its own text.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}) {
        auto* trash = new QShortcut(key, m_column);
        // The keys act only while the focus is inside the column, so pressing Delete in the editor
        // panel, which is a child of the page and not of the column, does not delete tasks.
        trash->setContext(Qt::WidgetWithChildrenShortcut);
        connect(trash, &QShortcut::activated, this, [this] { m_store.send(F::DeleteKeyPressed{}, kSettleSpring); });
    }

    auto* divider = new Divider(Qt::Vertical, 0.5, m_page);
    row->addWidget(divider);
    m_rightColumn = new QWidget(m_page);
    // Reserves the strip that the editor panel covers when it is open, so the page column keeps
    // its width as the panel comes and goes.
    m_rightColumn->setFixedWidth(kRightColumnWidth);
    row->addWidget(m_rightColumn);
}

// The set of buttons depends on the project id read here, once; the members for buttons that do
// not apply are not assigned. Completed and Deleted get the delete button, the inbox gets New
// Task, and other pages get New Task and New Section.
void ProjectView::buildHeader()
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 16, 10);
    header->addStretch();
    const QString id = m_store->project.id;
    const Qt::Alignment topTrailing = Qt::AlignTop | Qt::AlignRight;
    if (id == Project::completedID || id == Project::deletedID) {
        // The button moves the completed tasks to the trash and empties the trash for good.
        const QString description = id == Project::completedID
                                        ? tr("Move all of the completed tasks to Deleted.")
                                        : tr("Permanently delete all of the deleted tasks.");
        m_deleteAll = new VelIconButton(topTrailing, IconButtonStyle::iconOnly, description, false,
                                        std::optional<QString>(QStringLiteral("xmark.bin")), tr("Delete All Tasks"),
                                        std::nullopt,
                                        [this] { m_store.send(F::DeleteAllTasksButtonTapped{}, kSettleSpring); },
                                        m_column);
        m_deleteAll->setAccessibleName(tr("Delete All Tasks"));
        m_deleteAll->setAccessibleDescription(description);
        header->addWidget(m_deleteAll);
    } else {
        m_newTask = new VelIconButton(
            topTrailing, IconButtonStyle::iconOnly, tr("Add a new task to this project."), false,
            std::optional<QString>(QStringLiteral("plus")), tr("New Task"), std::nullopt,
            [this] {
                // The id of the new task is made here and travels with the action, so the store
                // receives it as plain input.
                const QString taskID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                m_store.send(F::AddButtonTapped{m_store->id, taskID});
            },
            m_column);
        m_newTask->setAccessibleName(tr("New Task"));
        WindowShortcuts::bind(m_newTask, kNewTask);
        header->addWidget(m_newTask);
        if (id != Project::inboxID) {
            m_newSection = new VelIconButton(topTrailing, IconButtonStyle::iconOnly,
                                             tr("Add a new section to this project."), false,
                                             std::optional<QString>(QStringLiteral("plus.diamond")), tr("New Section"),
                                             std::nullopt, [this] { m_store.send(F::AddSectionButtonTapped{}); },
                                             m_column);
            m_newSection->setAccessibleName(tr("New Section"));
            WindowShortcuts::bind(m_newSection, kNewSection);
            header->addWidget(m_newSection);
        }
    }
    static_cast<QVBoxLayout*>(m_column->layout())->addLayout(header);
}

// Ordinary projects get editable fields, built-in lists get plain labels. Later code uses a
// non-null m_titleField as the sign of the editable form, so the title and notes fields must exist
// together.
void ProjectView::buildTitleBlock()
{
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    QWidget* host = m_titleBlock->parentWidget();
    if (isOrdinary()) {
        auto* icon = new IconButton(m_store, host);
        m_icon = icon;
        line->addWidget(icon);
        m_titleField = new QLineEdit(host);
        m_titleField->setFrame(false);
        m_titleField->setPlaceholderText(tr("Project title"));
        m_titleField->setAccessibleName(tr("Project title"));
        m_titleField->setAttribute(Qt::WA_MacShowFocusRect, false);
        makeClearField(m_titleField);
        applyCustomFont(m_titleField, TextStyle::LargeTitle);
        m_titleField->setText(m_store->project.title);
        // textEdited fires for the user's typing but not for setText, so a refresh that writes the
        // title does not send it back to the store.
        connect(m_titleField, &QLineEdit::textEdited, this,
                [this](const QString& text) { m_store.send(VEL_BINDING(F::State, project.title, text)); });
        line->addWidget(m_titleField, 1);
        m_titleBlock->addLayout(line);
        m_notesField = new GrowingTextEdit(host);
        m_notesField->setFrameShape(QFrame::NoFrame);
        m_notesField->setPlaceholderText(tr("Description"));
        m_notesField->setAccessibleName(tr("Description"));
        m_notesField->setTabChangesFocus(true); // Tab moves on, as in every other field of the page
        m_notesField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_notesField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With a fixed vertical policy the field is exactly as high as its size hint, so
        // updateGeometry after an edit is what makes it grow or shrink.
        m_notesField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        makeClearField(m_notesField);
        m_notesField->document()->setDocumentMargin(0);
        applyCustomFont(m_notesField, TextStyle::Callout);
        // Filled before the signal is connected, so the initial text is not reported as an edit.
        m_notesField->setPlainText(m_store->project.notes);
        m_notesField->setContentsMargins(0, 4, 0, 0);
        connect(m_notesField, &QPlainTextEdit::textChanged, this, [this] {
            const QString text = m_notesField->toPlainText();
            m_notesField->updateGeometry();
            // textChanged also fires for changes made by code, and on formatting changes, so text
            // the store already has is not sent again.
            if (text != m_store->project.notes)
                m_store.send(VEL_BINDING(F::State, project.notes, text));
        });
        m_titleBlock->addWidget(m_notesField);
    } else {
        auto* icon = new QLabel(host);
        // The name is how refreshTitleBlock finds this label again, as no member holds it; the two
        // strings must stay the same.
        icon->setObjectName(QStringLiteral("projectIcon"));
        icon->setFixedSize(34, 34);
        icon->setAlignment(Qt::AlignCenter);
        line->addWidget(icon);
        m_titleLabel = new QLabel(host);
        m_titleLabel->setTextFormat(Qt::PlainText);
        applyCustomFont(m_titleLabel, TextStyle::LargeTitle);
        line->addWidget(m_titleLabel, 1);
        m_titleBlock->addLayout(line);
        m_notesLabel = new QLabel(host);
        m_notesLabel->setTextFormat(Qt::PlainText);
        m_notesLabel->setWordWrap(true);
        m_notesLabel->setContentsMargins(0, 4, 0, 0);
        applyCustomFont(m_notesLabel, TextStyle::Callout);
        m_titleBlock->addWidget(m_notesLabel);
    }
}

// A project can vanish and return while the page exists, so the page is only switched out of view
// and keeps its widgets.
void ProjectView::refreshFound()
{
    m_stack->setCurrentWidget(showsNotFound() ? m_notFound : m_page);
    if (showsNotFound() && m_sheet)
        m_sheet->close(); // the project is gone; so is its sheet
}

bool ProjectView::showsNotFound() const { return !isListed(m_store.state()); }

void ProjectView::refreshTitleBlock()
{
    const Project& project = m_store->project;
    const QColor color = Theme::projectColor(project);
    if (m_titleField) {
        // Held in a local because live points into it and is used further down.
        const arch::IdentifiedArray<Project> all = m_store->allProjects.value();
        const Project* live = all.byId(project.id);
        static_cast<IconButton*>(m_icon)->setLook(live ? live->icon : project.icon, color, m_store->isHoveringIcon);
        // A field being typed in keeps its text: a late refresh must not move the cursor.
        if (!m_titleField->hasFocus() && m_titleField->text() != project.title)
            m_titleField->setText(project.title);
        if (!m_notesField->hasFocus() && m_notesField->toPlainText() != project.notes) {
            // Blocking the signals keeps this write from going back as an edit, but it also
            // silences the handler that adjusts the height, hence the explicit updateGeometry
            // below.
            const QSignalBlocker quiet(m_notesField);
            m_notesField->setPlainText(project.notes);
            m_notesField->updateGeometry();
        }
        setAccessibleName(project.title);
        return;
    }
    auto* icon = m_page->findChild<QLabel*>(QStringLiteral("projectIcon"));
    icon->setPixmap(SymbolIcons::pixmap(project.icon, color, 22, devicePixelRatioF()));
    m_titleLabel->setText(project.title);
    m_notesLabel->setText(project.notes);
    // Hiding the label when there are no notes also drops the layout spacing it would take.
    m_notesLabel->setVisible(!project.notes.isEmpty());
    setAccessibleName(project.title);
}

// Puts one of three views in the content host: the empty state, the flat list for Completed, or
// the list of sections. The first two are rebuilt on each call, while the section list is matched
// against the new states and its views are reused.
void ProjectView::refreshContent()
{
    const F::State& s = m_store.state();
    bool empty = true;
    for (const TaskDo& task : s.allTasks.value())
        if (task.projectID == s.id) {
            empty = false;
            break;
        }
    if (empty)
        for (const ProjectSection& section : s.allSections.value())
            if (section.projectID == s.id) {
                empty = false;
                break;
            }
    const bool sections = !empty && s.project.id != Project::completedID;
    // The section list stays while it is shown: each section keeps its view
    // (and so its store) for as long as it is on the page.
    if (m_content && (!sections || m_content != m_sectionList)) {
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
        m_sectionList = nullptr;
    }
    QWidget* host = m_contentHost->parentWidget();
    if (empty) {
        m_content = new ProjectEmptyStateView(s.project.icon, host);
    } else if (!sections) {
        m_content = new CompletedTasksView(m_store, m_dependencies, host);
    } else {
        if (!m_sectionList) {
            m_sectionList = new QWidget(host);
            m_sectionList->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
            auto* list = new QVBoxLayout(m_sectionList);
            list->setContentsMargins(16, 0, 16, 0);
            list->setSpacing(0);
            // Space to spare stays below the last section.
            list->addStretch(1);
            m_content = m_sectionList;
        }
        auto* list = static_cast<QVBoxLayout*>(m_sectionList->layout());
        // Views are matched by section id, and take removes each match from the hash, so what
        // remains afterwards is no longer wanted. With A, B, C shown and states C, A, D, the views
        // of C and A are reused, D is created and B is left over.
        QHash<QString, ProjectSectionView*> views;
        for (ProjectSectionView* view : m_sectionList->findChildren<ProjectSectionView*>(Qt::FindDirectChildrenOnly))
            views.insert(view->store()->id, view);
        QList<ProjectSectionView*> order;
        for (const ProjectSectionFeature::State& section : s.sectionStates) {
            ProjectSectionView* view = views.take(section.id);
            if (!view) {
                view = new ProjectSectionView(section, m_dependencies, m_sectionList);
                // The arrows walk on from the rows of one section into those of the next.
                TaskListView* rows = view->taskListView();
                connect(rows, &TaskListView::leftAtEdge, this, [this, rows](bool down) {
                    QList<TaskListView*> lists;
                    for (ProjectSectionView* shown : sectionViews())
                        lists.append(shown->taskListView());
                    TaskListView::walkOn(lists, rows, down);
                });
                // A task moved to another section takes the keyboard along, once that section lists it.
                // (The other section may list it before or after this one lets it go.)
                connect(rows, &TaskListView::currentTaskLeft, this, [this](const QString& id) {
                    // Only the id is noted now; the lookup is queued so that the store change in
                    // progress can finish first. The id stays until some list shows the task, and
                    // rowsInserted tries again for a list that gets it later.
                    m_followed = id;
                    QMetaObject::invokeMethod(this, [this] { followKeyboard(); }, Qt::QueuedConnection);
                });
                connect(rows->model(), &QAbstractItemModel::rowsInserted, this, [this] {
                    if (!m_followed.isEmpty())
                        QMetaObject::invokeMethod(this, [this] { followKeyboard(); }, Qt::QueuedConnection);
                });
            }
            order.append(view);
        }
        for (ProjectSectionView* gone : std::as_const(views)) {
            // Taken out of the layout at once, so sectionViews stops counting it although the
            // object lives until its deferred deletion.
            list->removeWidget(gone);
            gone->hide();
            gone->deleteLater();
        }
        // All views are taken out before being put back, so the final order depends on the states
        // alone and not on where a reused view was.
        for (ProjectSectionView* view : order)
            list->removeWidget(view);
        for (ProjectSectionView* view : order) {
            // The last layout item is the stretch, so inserting at count - 1 keeps it at the end:
            // with only the stretch the first view goes to 0, the next to 1.
            list->insertWidget(list->count() - 1, view);
            view->show();
        }
    }
    // A kept section list is already in the host; only newly made content has to be added.
    if (m_contentHost->indexOf(m_content) < 0)
        m_contentHost->addWidget(m_content);
}

// Several queued calls may arrive for one move. The first that succeeds clears the id, and the
// rest return at once.
void ProjectView::followKeyboard()
{
    if (m_followed.isEmpty())
        return;
    QList<TaskListView*> lists;
    for (ProjectSectionView* shown : sectionViews())
        lists.append(shown->taskListView());
    if (TaskListView::follow(lists, m_followed))
        m_followed.clear();
}

ProjectEmptyStateView* ProjectView::emptyState() const { return qobject_cast<ProjectEmptyStateView*>(m_content); }

CompletedTasksView* ProjectView::completedTasksView() const { return qobject_cast<CompletedTasksView*>(m_content); }

QList<ProjectSectionView*> ProjectView::sectionViews() const
{
    QList<ProjectSectionView*> views;
    if (!m_sectionList)
        return views;
    // In the order shown; a section on its way out is no longer counted.
    auto* list = static_cast<QVBoxLayout*>(m_sectionList->layout());
    // The stretch has no widget, so the cast gives null for it and it is skipped.
    for (int at = 0; at < list->count(); ++at)
        if (auto* view = qobject_cast<ProjectSectionView*>(list->itemAt(at)->widget()))
            views.append(view);
    return views;
}

ProjectEditorView* ProjectView::projectEditor() const
{
    return m_sheet ? m_sheet->findChild<ProjectEditorView*>() : nullptr;
}

// Rebuilds the panel only when the identity changes. An empty identity stands for no editor, so
// going from task A to none removes the panel, and from A to B replaces it.
void ProjectView::refreshEditor()
{
    const auto& editor = m_store->taskEditorState;
    const QString identity = editor ? QStringLiteral("task-editor-") + editor->task.id : QString();
    if (identity == m_editorIdentity)
        return;
    if (m_editor) {
        m_editor->hide();
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    m_editorIdentity = identity;
    if (!editor)
        return;
    // A panel for another task is a new panel: no focus or scroll carries over.
    // The editor's state has no empty value, so its scope starts from the present one.
    using Core = arch::ScopedStoreCore<TaskEditorFeature::State, TaskEditorFeature::Action, F::State, F::Action>;
    // Gives null once the parent has no editor state, which can happen while the old panel still
    // awaits its deletion.
    Core::Getter getter = [](const F::State& s) -> const TaskEditorFeature::State* {
        return s.taskEditorState ? &*s.taskEditorState : nullptr;
    };
    // The scoped store reads its state through the getter and wraps the editor's actions as
    // TaskEditorAction for the page's store, so both work on one state.
    auto core = std::make_shared<Core>(m_store.core(), std::move(getter),
                                       arch::caseOf<F::Action, F::TaskEditorAction>().embed, *editor);
    arch::Store<TaskEditorFeature> scoped(
        std::shared_ptr<arch::StoreCore<TaskEditorFeature::State, TaskEditorFeature::Action>>(std::move(core)));
    m_editor = new EditTaskView(scoped, this);
    m_editor->setObjectName(identity);
    connect(m_editor, &EditTaskView::closeRequested, this, [this] { m_store.send(F::FinishTaskEdit{}, kCloseSpring); });
    m_editor->installEventFilter(this);
    EditorOverlay::attach(this, m_editor, [this] { m_store.send(F::FinishTaskEdit{}, kCloseSpring); });
    m_editor->show();
    placeEditor();
}

// The panel is in no layout, so its place has to be worked out by hand whenever the page is
// resized or the panel's own content changes.
void ProjectView::placeEditor()
{
    if (!m_editor)
        return;
    // At least the right column's width, more if the editor asks for it, but never more than the
    // page. On a page 1000 wide, a hint of 300 gives x = 700; on a page 200 wide the panel takes
    // all 200 from x = 0.
    const int width = std::min(this->width(), std::max(kRightColumnWidth, m_editor->sizeHint().width()));
    m_editor->setGeometry(this->width() - width, 0, width, height());
    m_editor->raise();
}

// A LayoutRequest on the panel means its size hint may have changed, so it is placed again. The
// event is not swallowed, because the panel's own layout still needs it.
bool ProjectView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::LayoutRequest)
        placeEditor();
    return QWidget::eventFilter(watched, event);
}

// Opens or closes the sheet to match the flag, and does nothing when it is already right. Built-in
// lists have no sheet even if the flag is set.
void ProjectView::refreshSheet()
{
    const bool shown = m_store->showProjectEditor && isOrdinary();
    if (!shown) {
        if (m_sheet)
            m_sheet->close();
        return;
    }
    if (m_sheet)
        return;
    m_sheet = new QDialog(window(), Qt::Sheet);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->setModal(true);
    m_sheet->setWindowTitle(tr("Project Details"));
    auto* layout = new QVBoxLayout(m_sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    arch::Store<ProjectEditorFeature> editorStore = [&] {
        // The page's stored dependencies are made current while the store is created; the scope
        // ends with the lambda, so later code is not affected.
        const arch::DependencyScope scope(m_dependencies);
        return arch::Store<ProjectEditorFeature>(ProjectEditorFeature::State(m_store->project));
    }();
    // The pointer becomes null when the dialog is deleted, so a late call of the close callback
    // does nothing.
    QPointer<QDialog> sheet = m_sheet;
    auto* editor = new ProjectEditorView(editorStore, [sheet] { if (sheet) sheet->close(); }, m_sheet);
    editor->setFixedWidth(560);
    layout->addWidget(editor);
    // Closing the sheet, however it closes, is told to the page as the binding.
    connect(m_sheet, &QDialog::finished, this, [this] {
        // When the store itself closed the sheet the flag is already false and nothing is sent;
        // when the user closed it, this clears the flag so that the sheet can be opened again.
        if (m_store->showProjectEditor)
            m_store.send(VEL_BINDING(F::State, showProjectEditor, false));
    });
    m_sheet->adjustSize();
    m_sheet->show();
}

void ProjectView::paintEvent(QPaintEvent*)
{
    // The theme's background, in the scheme of the moment.
    if (showsNotFound())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Theme::customBackground());
}

// Receives presses that no child accepted, such as those on the empty right column; the page
// column keeps its own.
void ProjectView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_store.send(F::FinishTaskEdit{});
    QWidget::mousePressEvent(event);
}

void ProjectView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it becomes visible again, so the flag limits the
    // loading actions and the initial focus to the first time.
    if (m_appeared)
        return;
    m_appeared = true;
    m_store.send(F::OnAppear{});
    m_store.send(F::UpdateProject{}, kSettleSpring);
    m_store.send(F::UpdateSections{}, kQuickSpring);
    // A project without a name (a new one) is named first: what the user
    // types next goes into its title, not into the sidebar's buttons.
    if (m_titleField && m_store->project.title.isEmpty())
        m_titleField->setFocus(Qt::OtherFocusReason);
}

void ProjectView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeEditor();
}

// The page for a missing project refuses drags, and the move and drop handlers repeat the test
// because the project can vanish while a drag is under way.
void ProjectView::dragEnterEvent(QDragEnterEvent* event)
{
    if (showsNotFound() || !m_drop.canAccept(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ProjectView::dragMoveEvent(QDragMoveEvent* event)
{
    if (showsNotFound() || !m_drop.canAccept(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(m_drop.dropUpdated());
    event->accept();
}

void ProjectView::dropEvent(QDropEvent* event)
{
    if (showsNotFound() || !m_drop.canAccept(event->mimeData())) {
        event->ignore();
        return;
    }
    // The action has to be set before the event is accepted, as it is what the source of the drag
    // is told.
    event->setDropAction(m_drop.dropUpdated());
    if (m_drop.performDrop(event->mimeData()))
        event->accept();
}

void ProjectView::presentDeleteAllAlert()
{
    // One closed a moment ago may still wait for its deletion.
    if (m_deleteAllDialog && m_deleteAllDialog->isVisible())
        return;
    // The count is taken when the alert opens and stays in its title. One task uses the singular
    // wording; 0 or 3 use the plural, as in Delete 3 tasks for good?
    const int count = ProjectFeature::countOfPageTasks(m_store.state());
    AlertAction action{tr("Delete All Tasks"), AlertActionStyle::destructive,
                       [this] { m_store.send(F::DeleteAllAlertButtonTapped{}, kSettleSpring); }};
    const QString title = count == 1 ? tr("Delete 1 task for good?") : tr("Delete %1 tasks for good?").arg(count);
    // Both buttons only send an action; the dialog itself is also closed by the observer when
    // showDeleteAllAlert turns false.
    m_deleteAllAlert = new AlertView(title,
                                     tr("The deleted tasks are removed permanently. This cannot be undone."),
                                     std::move(action), [this] { m_store.send(F::DeleteAllAlertCancelled{}); });
    m_deleteAllDialog = AlertView::present(m_deleteAllAlert, this);
}
