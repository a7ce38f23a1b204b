#pragma once

#include "Navigation/Sidebar/AreaRowFeature.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QVBoxLayout;
#include <QDialog>
#include <QFrame>

// One area of the sidebar: its row (icon, title, chevron under the pointer),
// then its projects while it is expanded. The "noArea" pseudo-area is drawn
// as its projects alone. The row takes drops of areas and projects only.
class SidebarAreaButtonView : public QWidget {
    Q_OBJECT
public:
    explicit SidebarAreaButtonView(const Area& area, QWidget* parent = nullptr);

    const arch::Store<AreaRowFeature>& store() const { return m_store; }
    QWidget* row() const { return m_row; }
    QLineEdit* renameField() const { return m_renameField; }
    bool isTextFieldEnabled() const { return m_isTextFieldEnabled; }
    bool showsProjects() const;
    bool showsDropIndicator() const;
    QStringList shownProjectTitles() const;
    QString chevronSymbol() const;
    QFrame* iconPopover() const { return m_iconPopover; }
    QDialog* deleteConfirmation() const { return m_deleteConfirmation; }

    // The area as the list now has it; the row, and an open rename, stay.
    void setArea(const Area& area);

    // The context menu's three items.
    void rename();
    void changeIcon();
    void confirmDelete();

private:
    friend class AreaRowWidget;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void submitRename();
    void endRename();
    void placeRenameField();
    void rebuildProjects();
    void refresh();

    arch::Store<AreaRowFeature> m_store;
    QWidget* m_row = nullptr;
    QLineEdit* m_renameField = nullptr;
    QWidget* m_projects = nullptr;
    QVBoxLayout* m_projectsLayout = nullptr;
    QPointer<QFrame> m_iconPopover;
    QPointer<QDialog> m_deleteConfirmation;
    bool m_isTextFieldEnabled = false;
    QString m_areaTitle;
    QStringList m_projectIds;
};
