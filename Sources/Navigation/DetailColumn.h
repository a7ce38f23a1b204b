#pragma once

#include "Navigation/DetailColumnFeature.h"
#include "Planner/PlannerView.h"

#include <QWidget>

class QStackedLayout;
class QLabel;
class VelIconButton;

// The right-hand column: the page of the shared selected page, and over it
// the button that shows the hidden sidebar again (Ctrl+S, one window action).
class DetailColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumColumnWidth = 600;

    explicit DetailColumn(arch::Store<DetailColumnFeature> store, QWidget* parent = nullptr);

    const arch::Store<DetailColumnFeature>& store() const { return m_store; }
    QWidget* page() const { return m_page; }
    VelIconButton* toggleSidebarButton() const { return m_toggle; }
    // The toggle's distance from the column's top and leading edges.
    QPoint toggleInset() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPage(const Panel& page);
    QWidget* projectPage(const Project& project);
    void placeOverlay();

    arch::Store<DetailColumnFeature> m_store;
    // The pages are made with the column's values, whenever the page changes.
    arch::DependencyValues m_dependencies;
    QWidget* m_page = nullptr;
    QString m_pageKey;
    VelIconButton* m_toggle = nullptr;
};
