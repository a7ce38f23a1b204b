#pragma once

#include "Arch/Shared.h"
#include "Components/Base/ResizableButton.h"
#include "Models/PetStore.h"

#include <functional>

// One tile of the collar or hat row: the item on the current pet in a
// rounded box, and below it its price with the coin, or "Unlocked".
class PetItemView : public ResizableButton {
    Q_OBJECT
public:
    PetItemView(PetItem item, QString currentPet, bool isSelected, double viewSize, double itemPreviewSize,
                double coinSize, std::function<void()> onTap, QWidget* parent = nullptr);

    void setCurrentPet(const QString& currentPet);
    void setSelected(bool isSelected);

    const PetItem& item() const { return m_item; }
    bool isSelected() const { return m_isSelected; }
    // The item counts as owned: the None item, or an owned hat or collar.
    bool isUnlocked() const;
    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter, const QRectF& rect) override;

private:
    void updateAccessibility();

    double m_coinSize;
    QString m_currentPet;
    PetItem m_item;
    double m_itemPreviewSize;
    bool m_isSelected;
    arch::Shared<PetStore> m_petStore;
    double m_viewSize;
};
