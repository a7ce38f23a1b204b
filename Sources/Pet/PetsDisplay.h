#pragma once

#include "Arch/Shared.h"
#include "Components/Base/ResizableButton.h"
#include "Models/PetStore.h"

#include <QScrollArea>
#include <QStringList>

#include <functional>

// One pet of the row: the pet wearing the current hat and collar in a 100
// point box (the accent fill marks the current pet), its price or
// "Unlocked" below. Only the box reacts to a press.
class PetColumn : public ResizableButton {
    Q_OBJECT
public:
    PetColumn(QString pet, double coinSize, QWidget* parent = nullptr);

    const QString& pet() const { return m_pet; }
    bool isCurrent() const;
    bool isUnlocked() const;
    QStringList layers() const;
    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter, const QRectF& rect) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void updateAccessibility();

    QString m_pet;
    double m_coinSize;
    arch::Shared<PetStore> m_petStore;
};

// The row of pets at the top of the pet store.
class PetsDisplay : public QScrollArea {
    Q_OBJECT
public:
    PetsDisplay(QStringList petsList, double coinSize, std::function<void(const QString&)> petSelected,
                QWidget* parent = nullptr);

    QList<PetColumn*> columns() const { return m_columns; }

private:
    QList<PetColumn*> m_columns;
};
