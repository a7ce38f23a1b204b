#pragma once

#include "Arch/Store.h"
#include "Navigation/Sidebar/SidebarFeature.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class SidebarAreaButtonView;

// "Your Projects": the header with the plus button that opens the creation
// popup, then one row per area in index order (each with its projects), or
// the hint while the user has no area or project.
class SidebarUserProjects : public QWidget {
    Q_OBJECT
public:
    explicit SidebarUserProjects(arch::Store<SidebarFeature> store, QWidget* parent = nullptr);

    QWidget* plusButton() const { return m_plus; }
    QLabel* hint() const { return m_hint; }
    bool showsList() const;
    // The area ids of the rows, top to bottom.
    QStringList areaOrder() const;
    QList<SidebarAreaButtonView*> areaRows() const;

private:
    void rebuild();
    void renameNewArea();
    // Rows are made after the window's other controls: their controls follow
    // the list in the Tab order, top to bottom, not at the window's end.
    void orderFocus();
    bool eventFilter(QObject* watched, QEvent* event) override;

    arch::Store<SidebarFeature> m_store;
    arch::DependencyValues m_dependencies;
    QWidget* m_plus = nullptr;
    QLabel* m_hint = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QList<SidebarAreaButtonView*> m_areaRows;
    QList<Area> m_shown;
    bool m_focusOrderPending = false;
};
