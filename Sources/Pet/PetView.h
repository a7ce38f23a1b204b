#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QVariantAnimation;

// The pet with what it wears, back to front: the pet, a near-transparent
// fill, the hat, the collar, all in one square inset by 10 points. The layers
// share one frame, so every hat and collar sits on every pet at any size,
// and the pet's breathing moves them together.
class PetView : public QWidget {
    Q_OBJECT
public:
    PetView(QString currentPet, std::optional<QString> currentHat, std::optional<QString> currentCollar,
            QWidget* parent = nullptr);

    void setPet(QString currentPet, std::optional<QString> currentHat, std::optional<QString> currentCollar);

    // The pictures drawn, back to front (a missing picture is left out).
    QStringList layers() const;
    // The breathing, running while the view is shown.
    QVariantAnimation* animation() const { return m_breath; }
    QSize sizeHint() const override { return QSize(60, 60); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The square the layers share, inset by 10 points.
    QRectF frame() const;
    // The layers at rest at the view's size.
    const QPixmap& still() const;

    QString m_pet;
    std::optional<QString> m_hat;
    std::optional<QString> m_collar;
    QVariantAnimation* m_breath;
    mutable QPixmap m_still;
    mutable QStringList m_stillLayers;
};
