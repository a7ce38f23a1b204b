#pragma once

#include "Arch/Store.h"
#include "Pet/PetEditorFeature.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class PetItemView;
class PetsDisplay;
class QLabel;
class QLineEdit;
#include <QMessageBox>

// The pet store sheet: the balance, the pets, the pet's name, the collars
// and the hats. Every tap and edit is an action of the pet store feature;
// the balance, marks and prices follow the shared pet store record.
class PetEditorView : public QWidget {
    Q_OBJECT
public:
    PetEditorView(arch::Store<PetEditorFeature> store, std::function<void()> dismiss, QWidget* parent = nullptr);

    const arch::Store<PetEditorFeature>& store() const { return m_store; }
    QLabel* balanceLabel() const { return m_balance; }
    QLineEdit* nameField() const { return m_name; }
    PetsDisplay* petsDisplay() const { return m_pets; }
    QList<PetItemView*> collarTiles() const { return m_collarTiles; }
    QList<PetItemView*> hatTiles() const { return m_hatTiles; }
    // The not-enough-coins alert while it is shown.
    QMessageBox* coinsAlert() const { return m_alert; }

    static PetItem noneItem(const QString& type);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    void showCoinsAlert(bool show);

    arch::Store<PetEditorFeature> m_store;
    arch::Shared<PetStore> m_petStore = SharedKey::petStore();
    QLabel* m_balance = nullptr;
    QLineEdit* m_name = nullptr;
    PetsDisplay* m_pets = nullptr;
    QList<PetItemView*> m_collarTiles;
    QList<PetItemView*> m_hatTiles;
    QPointer<QMessageBox> m_alert;
};
