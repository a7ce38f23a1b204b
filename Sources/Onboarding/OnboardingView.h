#pragma once

#include "Onboarding/OnboardingFeature.h"

#include "Arch/Store.h"

#include <QWidget>

#include <optional>

class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;
class VelButton;
class OnboardingPetView;

// The screen of one stage: built afresh when its stage is entered, told of
// every later change of the state.
class OnboardingStageScreen : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingStageScreen(arch::Store<OnboardingFeature> store, QWidget* parent = nullptr);
    virtual void refresh(const OnboardingFeature::State&) {}
    QSize sizeHint() const override;

signals:
    // The screen's field was submitted (Return): the primary button is pressed, when it can be.
    void submitted();

protected:
    void send(OnboardingFeature::Action action, bool animated = false) const;
    arch::Store<OnboardingFeature> m_store;
};

// The onboarding screen: the step indicator, the mascot, the stage's screen
// and the row of the two flow buttons.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    OnboardingView(arch::Store<OnboardingFeature> store, double maxFrameWidth, QWidget* parent = nullptr);
    double maxFrameWidth() const { return m_maxFrameWidth; }

    // Which of the four steps the stage belongs to (1 to 4); none for the welcome.
    static std::optional<int> step(OnboardingStage stage);
    // Whether the flow buttons take clicks on this state.
    static bool buttonsEnabled(const OnboardingFeature::State& state);
    // Whether the stage's sign-in, account creation or recovery-code check is
    // under way: the primary button waits for its end.
    static bool flowRunning(const OnboardingFeature::State& state);

    OnboardingStageScreen* screen() const { return m_screen; }
    OnboardingPetView* mascot() const { return m_mascot; }
    VelButton* primaryButton() const { return m_primary; }
    VelButton* secondaryButton() const { return m_secondary; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void placeMascot();
    void rebuildButtons();
    void primaryTapped();
    OnboardingStageScreen* makeScreen(OnboardingStage stage);

    arch::Store<OnboardingFeature> m_store;
    double m_maxFrameWidth;
    OnboardingPetView* m_mascot = nullptr;
    QGridLayout* m_layers = nullptr;
    QVBoxLayout* m_stageColumn = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    OnboardingStageScreen* m_screen = nullptr;
    std::optional<OnboardingStage> m_shownStage;
    VelButton* m_primary = nullptr;
    VelButton* m_secondary = nullptr;
    QString m_buttonsKey;
    // A press waits for the flow to answer before another one counts.
    bool m_primaryPending = false;
    // The keyboard waits on the view for the primary button (see rebuildButtons).
    bool m_keyboardParked = false;
    QString m_pendingKey;
};
