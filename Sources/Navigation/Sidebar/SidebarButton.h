#pragma once

#include "Arch/Store.h"
#include "Navigation/Sidebar/ProjectRowFeature.h"

#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <QMimeData>

#include <functional>

// One row of the sidebar for a project, or for the Today and Planner pages
// shown like projects: icon and title on a background that shows hover and
// selection, a context menu (Change Icon, Delete) for user projects, and a
// drag source and drop target of project re-ordering through the shared keys.
class SidebarButton : public QWidget {
    Q_OBJECT
public:
    SidebarButton(const Project& project, std::function<void()> onTap, QWidget* parent = nullptr);
    // The Today row for `Panel::today()`, the Planner row for any other page.
    SidebarButton(const Panel& page, std::function<void()> onTap, QWidget* parent = nullptr);

    static Project todayProject();
    static Project plannerProject();
    // "Delete "<title>" Project?", or "Delete Project?" for an untitled project.
    static QString deleteTitle(const Project& project);

    const arch::Store<ProjectRowFeature>& store() const { return m_store; }
    const Panel& page() const { return m_page; }
    QString shownTitle() const;
    bool isSelectedShown() const;
    bool isHovering() const { return m_hovering; }
    bool showsDropIndicator() const;
    QColor backgroundColor() const;
    // The context menu's items; empty for the pages and built-in lists.
    QStringList menuItems() const;
    QFrame* iconPopover() const { return m_iconPopover; }
    QDialog* deleteConfirmation() const { return m_deleteConfirmation; }
    void changeIcon();
    void confirmDelete();

    QSize sizeHint() const override { return QSize(160, kRowHeight + 2); }

    static constexpr int kRowHeight = 32;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void init();
    bool accepts(const QMimeData* data) const;

    arch::Store<ProjectRowFeature> m_store;
    Panel m_page;
    std::function<void()> m_onTap;
    bool m_hovering = false;
    std::optional<QPointF> m_pressAt;
    QPointer<QFrame> m_iconPopover;
    QPointer<QDialog> m_deleteConfirmation;
};
