#pragma once

#include "Arch/Store.h"
#include "Tasks/Editor/ProjectSelectionFeature.h"

#include <QWidget>

class PickerButton;
class QVBoxLayout;

// The inbox first, then the projects area by area (areas and projects in
// index order); the task's project is marked, a click sends its id.
class ProjectSelectionView : public QWidget {
    Q_OBJECT
public:
    explicit ProjectSelectionView(arch::Store<ProjectSelectionFeature> store, QWidget* parent = nullptr);

    QList<PickerButton*> rows() const { return m_rows; }
    // The project ids in the order listed.
    QStringList listedIDs() const { return m_ids; }

private:
    void rebuild();

    arch::Store<ProjectSelectionFeature> m_store;
    QVBoxLayout* m_column;
    QList<PickerButton*> m_rows;
    QStringList m_ids;
};
