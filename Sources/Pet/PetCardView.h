#pragma once

#include "Arch/Dependencies.h"
#include "Arch/Shared.h"
#include "Models/PetStore.h"

#include <QPointer>
#include <QWidget>

class PetEditorView;
class PetView;
#include <QDialog>
class QLabel;
class QVariantAnimation;

// The pet of the Today screen's header: the pet with its hat and collar on a
// rounded card; the pointer over it reveals the pet's name and the coins; a
// click opens the pet store sheet on a fresh store of the pet store feature.
// The card only reads the shared pet store.
class PetCardView : public QWidget {
    Q_OBJECT
public:
    // `storeDependencies` adjusts the dependencies of each sheet's store (tests).
    explicit PetCardView(QWidget* parent = nullptr, arch::DependencyModifier storeDependencies = {});

    bool isHovering() const { return m_isHovering; }
    bool showPetEditor() const { return m_sheet != nullptr; }
    PetView* petView() const { return m_pet; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* balanceLabel() const { return m_balance; }
    QWidget* details() const { return m_details; }
    // The open sheet's content, or nullptr.
    PetEditorView* petEditor() const;

    void setHovering(bool hovering);
    void openPetEditor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render(const PetStore& store);

    bool m_isHovering = false;
    arch::Shared<PetStore> m_petStore;
    QPointer<QDialog> m_sheet;
    arch::DependencyModifier m_storeDependencies;
    PetView* m_pet;
    QWidget* m_details;
    QLabel* m_name;
    QLabel* m_balance;
    QVariantAnimation* m_reveal;
};
