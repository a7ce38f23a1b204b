/*
 * Shows the user's name and member-since date in labels and paints a border and up to two badges
 * itself. The constructor renders the current shared record and then follows its changes. render()
 * fills the labels, stores one flag for each badge and asks for a repaint; paintEvent() picks the
 * badges from those flags.
 */
#include "Settings/ProfileCardView.h"

#include "Components/Base/RoundedBackground.h"
#include "Models/SharedKeys.h"
#include "Settings/SettingsWidgets.h"
#include "Style/Assets/Assets.h"
#include "Style/Theme/Theme.h"
#include "Components/Base/Paint.h"
#include "Utilities/DateHelpers.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kBadgeSize = 28;
}

ProfileCardView::ProfileCardView(QWidget* parent) : QWidget(parent), m_userInfo(SharedKey::userInfo())
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(settings::kPadding, settings::kPadding, settings::kPadding, settings::kPadding);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    m_name = settings::textLabel(QString(), TextStyle::Headline, QFont::DemiBold, QColor(), this);
    m_name->setWordWrap(true);
    m_memberSince = settings::textLabel(QString(), TextStyle::Subheadline, QFont::DemiBold, &Theme::customGray, this);
    texts->addWidget(m_name);
    texts->addWidget(m_memberSince);
    row->addLayout(texts);
    row->addStretch(1);
    // Room for the badges, painted at the trailing edge.
    row->addSpacing(2 * kBadgeSize + 4);
    setAccessibleName(tr("Profile card"));
    render(m_userInfo.value());
    m_userInfo.observe(this, [this](const UserInfo& user) { render(user); });
}

QString ProfileCardView::memberSinceText(const Date& date)
{
    // The day depends on the local time zone: 31 Dec 2023 23:30 UTC reads as 01 Jan 2024 at UTC+1.
    return QLocale().toString(date.toQDateTime().toLocalTime(), QStringLiteral("dd MMM yyyy"));
}

bool ProfileCardView::showsBetaTester(const UserInfo& user)
{
    // Unset badges and a missing key both give false; the first test guards the access.
    return user.badges && user.badges->value(QStringLiteral("betaTester"), false);
}

void ProfileCardView::render(const UserInfo& user)
{
    m_name->setText(user.userName);
    m_memberSince->setText(memberSinceText(user.memberSince));
    m_oneYear = DateHelpers::isAtLeastOneYearAgo(user.memberSince.toQDateTime());
    m_betaTester = showsBetaTester(user);
    // The labels repaint themselves, but the badges are drawn by the card and need this.
    update();
}

QSize ProfileCardView::sizeHint() const
{
    // Only the height has a minimum, one badge plus the padding above and below; a width of 0
    // leaves the layout's own width as it is.
    return QWidget::sizeHint().expandedTo(QSize(0, kBadgeSize + 2 * settings::kPadding));
}

void ProfileCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedBackground{std::nullopt, Theme::customBorder(), 0.5, 12, false, false}.paint(painter, QRectF(rect()));
    // The badges, right to left from the trailing padding, each slightly tilted.
    struct Badge {
        QString name;
        QColor color;
        double angle;
        double topPadding;
    };
    QList<Badge> badges;
    if (m_oneYear)
        badges << Badge{QStringLiteral("one-year-badge"), Theme::customYellow(), -5, 6};
    if (m_betaTester)
        badges << Badge{QStringLiteral("beta-tester-badge"), settings::customOrange(), -10, 12};
    double x = width() - settings::kPadding;
    // Runs from the last badge to the first, so the last one sits at the edge. With both, the beta
    // badge starts 28 left of the padding and the one-year badge 60, which is the 2 * 28 + 4
    // reserved in the constructor.
    for (int i = int(badges.size()) - 1; i >= 0; --i) {
        const Badge& badge = badges.at(i);
        x -= kBadgeSize;
        // Half of topPadding moves the badge below the centre: 6 lowers it by 3, 12 by 6.
        const QRectF box(x, (height() - kBadgeSize) / 2.0 + badge.topPadding / 2.0, kBadgeSize, kBadgeSize);
        const QPixmap image =
            Paint::tinted(Assets::pixmap(badge.name, QSize(kBadgeSize, kBadgeSize), devicePixelRatioF()), badge.color);
        painter.save();
        // Rotation turns around the origin, so the origin moves to the badge's centre first and
        // the image is drawn from -14 to 14. The restore keeps this tilt from adding to the next
        // badge's.
        painter.translate(box.center());
        painter.rotate(badge.angle);
        painter.drawPixmap(QRectF(-kBadgeSize / 2.0, -kBadgeSize / 2.0, kBadgeSize, kBadgeSize), image, QRectF(image.rect()));
        painter.restore();
        x -= 4;
    }
}
