#pragma once

#include "Arch/Store.h"
#include "Navigation/Sidebar/SidebarFeature.h"

#include <QWidget>

#include <functional>

class QFrame;
class SidebarButton;
class SidebarNewFeaturesCardView;
class SidebarUserProjects;
class VelIconButton;

// The sidebar column: the toggle, the Today and Planner rows, the built-in
// lists, the user's areas and projects, and at the foot the new-features card
// or the settings button; over it the drag preview, the resize handle and the
// creation popup. The root gives it its width and place.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    Sidebar(arch::Store<SidebarFeature> store, std::function<void()> openSettings, QWidget* parent = nullptr);

    const arch::Store<SidebarFeature>& store() const { return m_store; }
    VelIconButton* toggleButton() const { return m_toggle; }
    VelIconButton* settingsButton() const { return m_settingsButton; }
    SidebarNewFeaturesCardView* newFeaturesCard() const { return m_card; }
    QList<SidebarButton*> pageButtons() const { return m_pageButtons; }
    SidebarUserProjects* userProjects() const { return m_userProjects; }
    QFrame* creationPopup() const { return m_popup; }
    QWidget* resizeHandle() const { return m_handle; }
    bool showsDragPreview() const;
    // The toggle's top and leading insets.
    QPoint toggleInset() const;
    // The foot shows the card while the running version differs from the last one seen.
    static bool showsNewFeaturesCard(const QString& runningVersion, const QString& lastSeen);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeOverlays();

    arch::Store<SidebarFeature> m_store;
    std::function<void()> m_openSettings;
    VelIconButton* m_toggle = nullptr;
    QWidget* m_toggleRow = nullptr;
    QList<SidebarButton*> m_pageButtons;
    SidebarUserProjects* m_userProjects = nullptr;
    QWidget* m_foot = nullptr;
    SidebarNewFeaturesCardView* m_card = nullptr;
    QWidget* m_settingsBar = nullptr;
    VelIconButton* m_settingsButton = nullptr;
    QWidget* m_preview = nullptr;
    QWidget* m_handle = nullptr;
    QFrame* m_popup = nullptr;
};
