#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;

// The foot card of the sidebar that announces new features: its close button
// and, while hovered or holding the focus, "Learn more..." opening the running version's page.
class SidebarNewFeaturesCardView : public QWidget {
    Q_OBJECT
public:
    SidebarNewFeaturesCardView(std::function<void()> closeButtonAction, bool isHovering, QWidget* parent = nullptr);

    // The product site's page of a version: "/whats-new/version-1-4-2";
    // "Error" stands for a missing version.
    static QUrl versionPage(const QString& version);

    bool isHovering() const { return m_isHovering; }
    QAbstractButton* closeButton() const { return m_close; }
    QAbstractButton* learnMoreButton() const { return m_learnMore; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);
    void refreshLearnMore();

    std::function<void()> m_closeButtonAction;
    bool m_isHovering = false;
    QAbstractButton* m_close = nullptr;
    QAbstractButton* m_learnMore = nullptr;
    std::function<bool(const QUrl&)> m_openURL;
};
