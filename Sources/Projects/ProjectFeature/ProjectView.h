#pragma once

#include "Arch/Dependencies.h"
#include "Arch/Store.h"
#include "Components/Alert/AlertView.h"
#include "Projects/ProjectFeature/ProjectFeature.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>


class CompletedTasksView;
class EditTaskView;
class ProjectEditorView;
class ProjectEmptyStateView;
class ProjectSectionView;
class QLabel;
class QLineEdit;
class QMimeData;
class QPlainTextEdit;
class QStackedLayout;
class QVBoxLayout;
class VelIconButton;

// The page of one project or built-in list: the header buttons, the icon,
// title and description (editable on a project of the user's), the sections
// with their tasks, the completed history or the placeholder, the task editor
// panel at the trailing edge and the project editor sheet. The row stores
// the page makes get the dependencies current when the page was made.
class ProjectView : public QWidget {
    Q_OBJECT
public:
    // The drop target of the whole page: task drags that no row or section
    // takes end the editing.
    class ItemDropDelegate {
    public:
        explicit ItemDropDelegate(arch::Store<ProjectFeature> store) : m_store(std::move(store)) {}
        bool canAccept(const QMimeData* data) const;
        Qt::DropAction dropUpdated() const { return Qt::MoveAction; }
        bool performDrop(const QMimeData* data) const;

    private:
        arch::Store<ProjectFeature> m_store;
    };

    explicit ProjectView(arch::Store<ProjectFeature> store, QWidget* parent = nullptr);
    ~ProjectView() override;
    const arch::Store<ProjectFeature>& store() const { return m_store; }
    const ItemDropDelegate& dropDelegate() const { return m_drop; }

    // What the page shows now; null when not shown.
    bool showsNotFound() const;
    VelIconButton* newTaskButton() const { return m_newTask; }
    VelIconButton* newSectionButton() const { return m_newSection; }
    VelIconButton* deleteAllButton() const { return m_deleteAll; }
    // The confirmation before the deleted list is emptied, while it is shown.
    AlertView* deleteAllAlert() const { return m_deleteAllAlert; }
    QWidget* iconButton() const { return m_icon; }
    QLineEdit* titleField() const { return m_titleField; }
    QPlainTextEdit* notesField() const { return m_notesField; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* notesLabel() const { return m_notesLabel; }
    QWidget* pageColumn() const { return m_column; }
    QWidget* rightColumn() const { return m_rightColumn; }
    ProjectEmptyStateView* emptyState() const;
    CompletedTasksView* completedTasksView() const;
    QList<ProjectSectionView*> sectionViews() const;
    EditTaskView* taskEditor() const { return m_editor; }
    QString taskEditorIdentity() const { return m_editorIdentity; }
    QDialog* projectEditorSheet() const { return m_sheet; }
    ProjectEditorView* projectEditor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class PageColumn;
    class IconButton;

    void buildPage();
    void buildHeader();
    void buildTitleBlock();
    void refreshFound();
    void refreshTitleBlock();
    void refreshContent();
    void refreshEditor();
    void refreshSheet();
    void presentDeleteAllAlert();
    void placeEditor();
    void followKeyboard();
    bool isOrdinary() const;

    arch::Store<ProjectFeature> m_store;
    arch::DependencyValues m_dependencies;
    ItemDropDelegate m_drop;
    bool m_appeared = false;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_notFound = nullptr;
    QWidget* m_page = nullptr;
    QWidget* m_column = nullptr; // a PageColumn
    QWidget* m_rightColumn = nullptr;
    QVBoxLayout* m_titleBlock = nullptr;
    QVBoxLayout* m_contentHost = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_sectionList = nullptr; // m_content while it shows the sections
    VelIconButton* m_newTask = nullptr;
    VelIconButton* m_newSection = nullptr;
    VelIconButton* m_deleteAll = nullptr;
    QPointer<AlertView> m_deleteAllAlert;
    QPointer<QDialog> m_deleteAllDialog;
    QWidget* m_icon = nullptr; // an IconButton; none on the built-in lists
    QLineEdit* m_titleField = nullptr;
    QPlainTextEdit* m_notesField = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_notesLabel = nullptr;
    EditTaskView* m_editor = nullptr;
    QString m_editorIdentity;
    QString m_followed; // the task whose row had the keyboard as it left its section
    QPointer<QDialog> m_sheet;
};
