#pragma once

#include "Arch/Dependencies.h"
#include "Arch/Store.h"
#include "Projects/ProjectSection/ProjectSectionFeature.h"
#include "Projects/ProjectSection/SectionDropDelegate.h"

#include <QDialog>
#include <optional>
#include <QHash>
#include <QPointer>
#include <QWidget>

class DragDestinationIndicator;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class TaskListView;

// One section of a project page, on a store of its own made from the state
// it is given (a later state for the same section does not replace it): the
// header with the title (edited in place), its menu (Rename, Delete) and the
// delete confirmation; the task drop marker and the task rows; the section
// drop marker; a strip below. Header, list and strip take drops. The entry
// of the tasks in no section has no header and keeps its list while a
// section is dragged. A write tells the list only the tasks of this section it
// touched; a change of tasks in other sections leaves the list alone. The
// stores made here get `dependencies`.
class ProjectSectionView : public QWidget {
    Q_OBJECT
public:
    ProjectSectionView(ProjectSectionFeature::State state, arch::DependencyValues dependencies,
                       QWidget* parent = nullptr);
    ~ProjectSectionView() override;

    const arch::Store<ProjectSectionFeature>& store() const { return m_store; }
    // Null for the entry of the tasks in no section.
    QWidget* header() const { return m_header; }
    QLabel* titleLabel() const { return m_title; }
    QLineEdit* titleField() const { return m_titleField; }
    QWidget* taskList() const { return m_list; }
    // The section's task rows.
    TaskListView* taskListView() const { return m_tasksView; }
    QWidget* bottomStrip() const { return m_strip; }
    QWidget* taskDropMarker() const { return m_taskMarker; }
    DragDestinationIndicator* sectionDropMarker() const { return m_sectionMarker; }
    QDialog* deleteAlert() const { return m_alert; }
    // The section's tasks in the order shown.
    const QList<TaskDo>& tasks() const;
    // The delegate of the header, list or strip.
    SectionDropDelegate dropDelegate(SectionDropDelegate::Position position) const { return {position, m_store}; }

    // The header's menu entries and its drag, as the user starts them.
    void rename();
    void requestDelete();
    void startDrag();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Header;

    static QString accessibleTitle(const QString& title);
    void refresh();
    void refreshRows();
    void refreshAlert();

    arch::Store<ProjectSectionFeature> m_store;
    arch::DependencyValues m_dependencies;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QLineEdit* m_titleField = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_list = nullptr;
    QWidget* m_taskMarker = nullptr;
    TaskListView* m_tasksView = nullptr;
    DragDestinationIndicator* m_sectionMarker = nullptr;
    QWidget* m_sectionMarkerRow = nullptr;
    QWidget* m_strip = nullptr;
    QPointer<QDialog> m_alert;
    // The tasks the rows were last sorted from.
    std::optional<arch::IdentifiedArray<TaskDo>> m_sortedFrom;
    // Whether a drag has moved the shared drag position off the zero point.
    bool m_dragMoved = false;
    bool m_fieldShown = false;
};
