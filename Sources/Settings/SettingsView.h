#pragma once

#include "Arch/Store.h"
#include "Components/Base/ResizableButton.h"
#include "Settings/SettingsFeature.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class ProfileCardView;
class QHBoxLayout;

// One entry of the settings sidebar: the coloured symbol tile and the title;
// pressing it selects its page.
class SettingsSidebarButton : public ResizableButton {
    Q_OBJECT
public:
    SettingsSidebarButton(QString title, QString icon, QString color, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The fill behind the entry: 0.25 grey when selected, 0.1 grey while hovered, else clear.
    QColor backgroundColor() const;
    QColor tileColor() const;
    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter, const QRectF& rect) override;

private:
    QString m_title;
    QString m_icon;
    QString m_color;
    bool m_selected = false;
};

// The settings window's content: the sidebar of six entries with the profile
// card at its foot, a divider, and the page of the selected entry.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 280;
    // Each entry: title, symbol name, colour as hex text.
    static QList<QStringList> defaultSidebarItems();

    SettingsView(arch::Store<SettingsFeature> store, QString selectedButton,
                 QList<QStringList> sidebarItems = defaultSidebarItems(), QWidget* parent = nullptr);

    const arch::Store<SettingsFeature>& store() const { return m_store; }
    const QString& selectedButton() const { return m_selectedButton; }
    void setSelectedButton(const QString& title);
    const QList<SettingsSidebarButton*>& sidebarButtons() const { return m_buttons; }
    QWidget* sidebar() const { return m_sidebar; }
    // The page shown; none for a selection that names no page.
    QWidget* page() const { return m_page; }
    ProfileCardView* profileCard() const { return m_card; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showPage();

    arch::Store<SettingsFeature> m_store;
    QString m_selectedButton;
    QList<SettingsSidebarButton*> m_buttons;
    QWidget* m_sidebar;
    ProfileCardView* m_card;
    QHBoxLayout* m_layout;
    QWidget* m_pageArea = nullptr;
    class QVBoxLayout* m_pageLayout = nullptr;
    QWidget* m_page = nullptr;
};
