/*
 * Builds the scrolling About page from a version card and painted member cards, and shows the
 * release notes in a dialog. A member card has no child widgets for its contents: portraitRect and
 * badgeRects work out the places, paintLabel draws into them, and sizeHint reserves the height for
 * the same two text lines. The version card and the constructor both open the dialog through
 * setShowNewFeaturesSheet, which keeps the flag and the open dialog in step.
 */
#include "Settings/AboutPageView.h"

#include "Components/Base/Divider.h"
#include "Components/Base/Paint.h"
#include "Components/Base/RoundedBackground.h"
#include "Components/Web/WebView.h"
#include "Settings/SettingsWidgets.h"
#include "Style/Assets/Assets.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using settings::CardButton;

namespace {

// Takes the first letter of each word in upper case and keeps two, so "one two three" gives "OT"
// and a single word gives one letter. Skipping empty parts matters: repeated spaces would
// otherwise yield an empty part, on which at(0) is out of range.
QString initials(const QString& name)
{
    QString letters;
    for (const QString& part : name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        letters += part.at(0).toUpper();
    return letters.left(2);
}

} // namespace

TeamMemberCard::TeamMemberCard(QString name, QString role, QList<Badge> badges, double badgeSpacing, QWidget* parent)
    : ResizableButton(parent)
    , m_name(std::move(name))
    , m_role(std::move(role))
    , m_badges(std::move(badges))
    , m_badgeSpacing(badgeSpacing)
{
    // Name and role are only painted, so assistive tools get them from here. The fixed vertical
    // policy holds the card at the height of its size hint while the width follows the layout.
    setAccessibleName(m_name);
    setAccessibleDescription(m_role);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QRectF TeamMemberCard::portraitRect() const
{
    return QRectF(settings::kPadding, settings::kPadding, 40, 40);
}

// Lays the badges out as one group against the right padding, in list order from left to right.
// The result has one rectangle for each badge at the same index, which paintLabel relies on.
QList<QRectF> TeamMemberCard::badgeRects() const
{
    QList<QSizeF> sizes;
    double total = 0;
    for (const Badge& badge : m_badges) {
        // The badge at its own size, fitted into the row's height.
        QSizeF size = Assets::naturalSize(badge.asset).isValid() ? QSizeF(Assets::naturalSize(badge.asset))
                                                                 : QSizeF(28, 28);
        // Bounding the box by the badge's own size means a badge is shrunk but never enlarged: 56
        // x 28 becomes 28 x 14, while 20 x 10 stays as it is.
        size.scale(QSizeF(28, 28).boundedTo(size), Qt::KeepAspectRatio);
        sizes << size;
        total += size.width();
    }
    // The spacing may be negative, which makes neighbours overlap: two badges 28 wide with a
    // spacing of -4 take 52, and the second starts 24 after the first. The lower bound of 0 keeps
    // an empty list from counting -1 gaps.
    total += m_badgeSpacing * std::max<qsizetype>(0, m_badges.size() - 1);
    QList<QRectF> rects;
    double x = width() - settings::kPadding - total;
    for (int i = 0; i < m_badges.size(); ++i) {
        const QSizeF size = sizes.at(i);
        const Badge& badge = m_badges.at(i);
        double y = (height() - size.height()) / 2.0;
        // Padding on one edge moves a centred badge by half its amount, away from that edge: 6 at
        // the bottom lifts it by 3.
        if (badge.paddingEdge == Qt::TopEdge)
            y += badge.padding / 2.0;
        else if (badge.paddingEdge == Qt::BottomEdge)
            y -= badge.padding / 2.0;
        rects << QRectF(QPointF(x, y), size);
        x += size.width() + m_badgeSpacing;
    }
    return rects;
}

QSize TeamMemberCard::sizeHint() const
{
    // The 4 is the gap paintLabel leaves between name and role, and 40 is the height of the
    // portrait, so the taller of the two decides. A change to either number has to be made in both
    // places.
    const double lines = Paint::lineHeight(customFont(TextStyle::Body, QFont::Medium))
                         + Paint::lineHeight(customFont(TextStyle::Body)) + 4;
    return QSize(320, int(std::ceil(std::max(40.0, lines))) + 2 * settings::kPadding);
}

void TeamMemberCard::paintLabel(QPainter& painter, const QRectF& rect)
{
    RoundedBackground{std::nullopt, Theme::customBorder(), 0.5, 12, false, false}.paint(painter, rect);
    // Portrait: a circle with the member's initials.
    const QRectF portrait = portraitRect();
    QPainterPath circle;
    circle.addEllipse(portrait);
    painter.fillPath(circle, Theme::withOpacity(Theme::customAccent(), 0.85));
    QFont initialsFont = customFont(TextStyle::Headline, QFont::DemiBold);
    Paint::text(painter, portrait, initials(m_name), initialsFont, Qt::white, Qt::AlignCenter);

    const QFont nameFont = customFont(TextStyle::Body, QFont::Medium);
    const QFont roleFont = customFont(TextStyle::Body);
    const double x = portrait.right() + 16;
    const QList<QRectF> badges = badgeRects();
    // The text stops 8 before the first badge, or at the card's padding when there are none.
    const double right = badges.isEmpty() ? rect.right() - settings::kPadding : badges.first().left() - 8;
    const double nameHeight = Paint::lineHeight(nameFont);
    Paint::text(painter, QRectF(x, portrait.top(), right - x, nameHeight), m_name, nameFont,
                palette().color(QPalette::WindowText));
    Paint::text(painter, QRectF(x, portrait.top() + nameHeight + 4, right - x, Paint::lineHeight(roleFont)), m_role,
                roleFont, Theme::customGray());
    for (int i = 0; i < m_badges.size(); ++i) {
        const Badge& badge = m_badges.at(i);
        const QRectF box = badges.at(i);
        // The pixmap is made for the screen's pixel ratio, so its rect can be larger than the box;
        // drawing from the whole image into the box brings it back to the laid-out size.
        const QPixmap image =
            Paint::tinted(Assets::pixmap(badge.asset, box.size().toSize(), devicePixelRatioF()), badge.color);
        painter.save();
        // Moving the origin to the badge's centre makes it turn in place instead of around the
        // card's corner. Save and restore keep one badge's rotation from adding to the next.
        painter.translate(box.center());
        painter.rotate(badge.rotation);
        painter.drawPixmap(QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), image,
                           QRectF(image.rect()));
        painter.restore();
    }
}

std::optional<QString> AboutPageView::shortVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        return std::nullopt;
    return version;
}

QString AboutPageView::versionLine(const std::optional<QString>& version)
{
    return tr("Version %1").arg(version.value_or(QStringLiteral("(unknown version number)")));
}

AboutPageView::AboutPageView(bool showNewFeaturesSheet, QWidget* parent) : QWidget(parent)
{
    setAccessibleName(tr("About"));
    setWindowTitle(tr("About"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* page = nullptr;
    // scrollPage hands back the layout of the scrolled content through `page`, so it has to run
    // before anything is added to the page.
    outer->addWidget(settings::scrollPage(this, page));
    page->setSpacing(32);
    page->setContentsMargins(settings::kPadding, settings::kPadding, settings::kPadding, settings::kPadding);

    auto* about = new QVBoxLayout;
    about->setSpacing(8);
    about->addWidget(settings::textLabel(tr("About the App"), TextStyle::Headline, std::nullopt, &Theme::customGray, this));
    m_versionCard = new CardButton({CardButton::Line{versionLine(shortVersion()), TextStyle::Body, QFont::Medium, {}},
                                    CardButton::Line{tr("Open release notes..."), TextStyle::Body, std::nullopt,
                                                     [] { return Theme::customAccent(); }}},
                                   settings::kPadding, this);
    connect(m_versionCard, &QAbstractButton::clicked, this, [this] { setShowNewFeaturesSheet(true); });
    about->addWidget(m_versionCard);
    QLabel* caption = settings::textLabel(tr("View all of the changes for each app version."), TextStyle::Footnote,
                                          std::nullopt, &Theme::customGray, this);
    caption->setWordWrap(true);
    about->addWidget(caption);
    page->addLayout(about);

    auto* team = new QVBoxLayout;
    team->setSpacing(8);
    team->addWidget(settings::textLabel(tr("The Team"), TextStyle::Headline, std::nullopt, &Theme::customGray, this));
    auto* cards = new QVBoxLayout;
    cards->setSpacing(16);
    using B = TeamMemberCard::Badge;
    // These colours are read once while the page is built and handed to the badges as values,
    // unlike the accent behind the portrait, which is asked for at each paint.
    const QColor green = Theme::customGreen();
    const QColor orange = settings::customOrange();
    const QColor pink = settings::customPink();
    const QString admin = QStringLiteral("admin-badge");
    const QString dev = QStringLiteral("dev-badge");
    const QString design = QStringLiteral("design-badge");
    // Each badge lists its asset, colour, rotation in degrees, padded edge and padding; the last
    // number of a member is the spacing between the badges.
    const struct {
        QString name;
        QString role;
        QList<B> badges;
        double spacing;
    } members[] = {
        {tr("Mira Okafor"), tr("Administration and development"),
         {B{admin, green, 1.4, Qt::TopEdge, 0}, B{dev, orange, -9, Qt::BottomEdge, 6}}, -4},
        {tr("Tomas Lindqvist"), tr("Administration and design"),
         {B{admin, green, -7.5, Qt::TopEdge, 10}, B{design, pink, 9.4, Qt::BottomEdge, 6}}, -4},
        {tr("Ada Brennan"), tr("Creator, design and development"),
         {B{admin, green, -11, Qt::BottomEdge, 6}, B{dev, orange, -3, Qt::TopEdge, 8}, B{design, pink, 14, Qt::TopEdge, 0}},
         -6},
    };
    for (const auto& member : members) {
        auto* card = new TeamMemberCard(member.name, member.role, member.badges, member.spacing, this);
        cards->addWidget(card);
        m_members << card;
    }
    team->addLayout(cards);
    page->addLayout(team);
    page->addStretch(1);
    if (showNewFeaturesSheet)
        setShowNewFeaturesSheet(true);
}

// Opening twice keeps the dialog that is already there, and hiding without one only clears the
// flag.
void AboutPageView::setShowNewFeaturesSheet(bool show)
{
    m_showNewFeaturesSheet = show;
    if (!show) {
        if (m_sheet)
            m_sheet->close();
        return;
    }
    if (m_sheet)
        return;
    // The what's-new sheet: a close mark above the release notes page.
    auto* sheet = new QDialog(window(), Qt::Sheet);
    // Closing also deletes the dialog, so each opening builds a new one and loads the notes page
    // afresh.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setModal(true);
    sheet->setFixedSize(800, 600);
    sheet->setAccessibleName(tr("What's New"));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(settings::kPadding, settings::kPadding, settings::kPadding, settings::kPadding);
    header->addStretch(1);
    auto* close = new QToolButton(sheet);
    close->setAutoRaise(true);
    close->setIcon(QIcon(SymbolIcons::pixmap(QStringLiteral("xmark"), Theme::customGray(), 14, devicePixelRatioF())));
    close->setAccessibleName(tr("Close"));
    connect(close, &QToolButton::clicked, sheet, &QDialog::close);
    header->addWidget(close);
    layout->addLayout(header);
    layout->addWidget(new Divider(Qt::Horizontal, 1.0, sheet));
    QUrl site = WebView::productSite();
    site.setPath(QStringLiteral("/whats-new"));
    layout->addWidget(new WebView(site.toString(), sheet), 1);
    // Closing by the button, by Escape or from code ends in this signal, so the flag is cleared
    // whichever way the dialog goes. With the page as context, the connection ends if the page is
    // destroyed first.
    connect(sheet, &QDialog::finished, this, [this] { m_showNewFeaturesSheet = false; });
    m_sheet = sheet;
    // show returns at once, so the caller carries on while the modal dialog is open; this lets the
    // constructor open it too.
    sheet->show();
}
