#pragma once

#include "Arch/Shared.h"
#include "Models/UserInfo.h"

#include <QWidget>

class QLabel;

// The signed-in user's card at the foot of the settings sidebar: name,
// member-since date and the badges earned. Follows the shared record.
class ProfileCardView : public QWidget {
    Q_OBJECT
public:
    explicit ProfileCardView(QWidget* parent = nullptr);

    QLabel* nameLabel() const { return m_name; }
    QLabel* memberSinceLabel() const { return m_memberSince; }
    bool showsOneYearBadge() const { return m_oneYear; }
    bool showsBetaTesterBadge() const { return m_betaTester; }

    // "dd MMM yyyy" in the default locale and time zone.
    static QString memberSinceText(const Date& date);
    static bool showsBetaTester(const UserInfo& user);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render(const UserInfo& user);

    arch::Shared<UserInfo> m_userInfo;
    QLabel* m_name;
    QLabel* m_memberSince;
    bool m_oneYear = false;
    bool m_betaTester = false;
};
