#pragma once

#include "Components/Base/ResizableButton.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
namespace settings { class CardButton; }

// One card of the team list: portrait, name, role and the role badges.
class TeamMemberCard : public ResizableButton {
    Q_OBJECT
public:
    struct Badge {
        QString asset;
        QColor color;
        double rotation; // degrees, clockwise
        Qt::Edge paddingEdge;
        double padding;
    };
    TeamMemberCard(QString name, QString role, QList<Badge> badges, double badgeSpacing, QWidget* parent = nullptr);

    const QString& name() const { return m_name; }
    const QString& role() const { return m_role; }
    const QList<Badge>& badges() const { return m_badges; }
    // Where the portrait and each badge are drawn.
    QRectF portraitRect() const;
    QList<QRectF> badgeRects() const;
    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter, const QRectF& rect) override;

private:
    QString m_name;
    QString m_role;
    QList<Badge> m_badges;
    double m_badgeSpacing;
};

// The About page: the version card that opens the release notes, and the team.
class AboutPageView : public QWidget {
    Q_OBJECT
public:
    explicit AboutPageView(bool showNewFeaturesSheet = false, QWidget* parent = nullptr);

    // "Version " and the short version text of the application, or
    // "(unknown version number)" when it has none.
    static QString versionLine(const std::optional<QString>& shortVersion);
    static std::optional<QString> shortVersion();

    bool showNewFeaturesSheet() const { return m_showNewFeaturesSheet; }
    void setShowNewFeaturesSheet(bool show);
    settings::CardButton* versionCard() const { return m_versionCard; }
    QDialog* newFeaturesSheet() const { return m_sheet; }
    const QList<TeamMemberCard*>& memberCards() const { return m_members; }

private:
    bool m_showNewFeaturesSheet = false;
    settings::CardButton* m_versionCard;
    QList<TeamMemberCard*> m_members;
    QPointer<QDialog> m_sheet;
};
