/*
 * Builds the onboarding window for real, drives it with mouse and keyboard, and checks what it
 * draws, where the focus goes and which actions it sends. Many tests use Recorded, a store that
 * logs actions and applies a few plain edits, so the stage moves when the test moves it; tests
 * about a running flow bring a small reducer or the feature's own body. State changes reach the
 * widgets through the event loop, so tests process events or wait before looking. The palette and
 * the shared warning belong to the whole process, so tests that change them put them back.
 */
#include "Onboarding/OnboardingComponents.h"
#include "Components/Base/FocusRing.h"
#include "Onboarding/OnboardingView.h"
#include "Onboarding/PrivacyPolicyView.h"
#include "Onboarding/WelcomeAnimationView.h"

#include "Support/TestEnvironment.h"

#include "Arch/BuiltinDependencies.h"
#include "Support/OpenedUrls.h"
#include "Components/Animation/AnimationView.h"
#include "Components/Buttons/VelButton.h"
#include "Components/Web/WebView.h"
#include "Models/SharedKeys.h"
#include "Style/Theme/Theme.h"
#include "Data/Cloud/Authentication/FirebaseAuthClient.h"
#include "Platform/Auth/AuthService.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QHostAddress>
#include <QMimeData>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using F = OnboardingFeature;
using S = OnboardingStage;

// A store over the state that records what the view sends and applies its
// bindings (and the recovery-code edits), as the feature would, with no effects.
struct Recorded {
    // Shared because the reducer kept inside the store holds its own pointer to the list. It is
    // declared before the store, since members are initialised in that order and the store's
    // initialiser copies it.
    std::shared_ptr<QList<F::Action>> sent = std::make_shared<QList<F::Action>>();
    arch::Store<F> store;

    explicit Recorded(F::State state)
        : store(std::move(state), [sent = sent](F::State& s, const F::Action& a) {
              // Logged before anything is applied, so an action that leaves the state as it was
              // still counts.
              sent->append(a);
              if (const auto* binding = std::get_if<arch::BindingAction<F::State>>(&a))
                  binding->apply(s);
              if (const auto* code = std::get_if<F::UpdateRecoveryCode>(&a))
                  s.recoveryCode = code->value;
              if (const auto* pet = std::get_if<F::PetSelected>(&a))
                  s.selectedPet = pet->newPetType;
              // Other actions change nothing. A tap on the primary button in particular gets no
              // answer, so the view goes on waiting until the test sends a change itself.
              return F::E::none();
          })
    {
    }
    int count(const std::function<bool(const F::Action&)>& matches) const
    {
        int n = 0;
        for (const F::Action& a : *sent)
            n += matches(a) ? 1 : 0;
        return n;
    }
    int primaryTaps() const
    {
        return count([](const F::Action& a) { return std::holds_alternative<F::PrimaryButtonTapped>(a); });
    }
};

// Gives the state a stage has after its refresh: the buttons first, then the mascot's words with
// "Ada" as the name. It starts from a fresh state, so a stage without its own label keeps "Start"
// from welcome, hidden, as servicesSignIn does.
F::State at(S stage)
{
    F::State s(false, false);
    s.stage = stage;
    F::updatePrimaryButton(s);
    if (const auto text = OnboardingPetFeature::petText(stage, QString("Ada")))
        s.petState.petText = *text;
    return s;
}

// The stage with every field the flow fills on the way to it.
F::State filledAt(S stage)
{
    F::State state = at(stage);
    state.emailAddress = "ada@example.com";
    state.userName = "Ada";
    state.petName = "Mochi";
    // This has 32 characters, the length the Apple sign-in test expects of a new code, so it takes
    // up the room of a real one.
    state.recoveryCode = "Ab3dEf6hIj9lMn0pQr2tUv5xYz8-._q1";
    return state;
}

// Changes the current palette in the roles named below and keeps its other roles. Call it while
// the light palette is set, and keep that one to put back later.
QPalette darkPalette()
{
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Button, QColor(0x2a, 0x2a, 0x2a));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, Qt::white);
    return dark;
}

// The window built and shot in light (checked by `check`), then built again and shot in dark.
void lightAndDark(const F::State& state, const QString& name,
                  const std::function<void(OnboardingView&)>& check = {})
{
    const QPalette light = QApplication::palette();
    // Light has to come first: the palette is switched to dark inside the loop and set back after
    // it, so a dark round in front would leave the light one dark.
    for (const bool dark : {false, true}) {
        if (dark)
            QApplication::setPalette(darkPalette());
        Recorded recorded(state);
        OnboardingView view(recorded.store, 400);
        view.resize(1000, 640);
        view.show();
        QApplication::processEvents();
        // The check runs before the screenshot and in the light round alone; the dark round is
        // there for its picture.
        if (!dark && check)
            check(view);
        TestSupport::saveScreenshot(&view, dark ? name + QStringLiteral("-dark") : name);
    }
    QApplication::setPalette(light);
}

// Finds a widget the way a screen reader names it. Widgets hidden inside the root are skipped, so
// a null result means that nothing of that type and name is on show, which several tests use to
// check that something is gone.
template <typename T>
T* find(QWidget* root, const QString& accessibleName)
{
    for (T* child : root->findChildren<T*>())
        if (child->accessibleName() == accessibleName && child->isVisibleTo(root))
            return child;
    return nullptr;
}

} // namespace

TEST(OnboardingView, EveryStageShowsItsScreenStepAndButtons)
{
    for (const S stage : allOnboardingStages) {
        SCOPED_TRACE(onboardingStageName(stage).toStdString());
        F::State state = filledAt(stage);
        lightAndDark(state, QStringLiteral("onboarding-") + onboardingStageName(stage), [&](OnboardingView& view) {
            // A failed ASSERT leaves this lambda and not the test, so the screenshot and the dark
            // round still follow.
            ASSERT_NE(view.screen(), nullptr);
            EXPECT_EQ(view.screen()->objectName(), onboardingStageName(stage));
            // A stage without a button has a null pointer here and not a hidden widget, so the
            // pointers are compared with the flags of the state.
            EXPECT_EQ(view.primaryButton() != nullptr, state.showPrimaryButton);
            EXPECT_EQ(view.secondaryButton() != nullptr, state.showSecondaryButton);
            if (view.primaryButton()) {
                EXPECT_EQ(view.primaryButton()->accessibleName(), state.primaryButtonText);
            }
            EXPECT_EQ(view.mascot()->bubbleText(), state.petState.petText);
        });
    }
    // The welcome comes before the counted steps. Several stages can share a step: betaTesting and
    // allSet are both the fourth.
    EXPECT_EQ(OnboardingView::step(S::welcome), std::nullopt);
    EXPECT_EQ(OnboardingView::step(S::servicesSignIn), 1);
    EXPECT_EQ(OnboardingView::step(S::petSelection), 2);
    EXPECT_EQ(OnboardingView::step(S::privacy), 3);
    EXPECT_EQ(OnboardingView::step(S::betaTesting), 4);
    EXPECT_EQ(OnboardingView::step(S::allSet), 4);
}

TEST(OnboardingView, ButtonsWaitForWhatTheStageNeedsButGoBackStaysUsable)
{
    struct Case {
        S stage;
        std::function<void(F::State&)> fill;
    };
    // Each fill adds the one thing its stage waits for, at a low value that is still accepted: a
    // single letter between spaces, a one-letter pet name, a medium password, a copied code.
    const QList<Case> cases{
        {S::name, [](F::State& s) { s.userName = " A "; }},
        {S::petSelection, [](F::State& s) { s.petName = "M"; }},
        {S::emailCreation, [](F::State& s) { s.passwordStrength = PasswordStrength::medium; }},
        {S::recoveryCode, [](F::State& s) { s.hasCopiedSecurityCode = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(onboardingStageName(c.stage).toStdString());
        F::State state = at(c.stage);
        EXPECT_FALSE(OnboardingView::buttonsEnabled(state));
        c.fill(state);
        EXPECT_TRUE(OnboardingView::buttonsEnabled(state));
    }
    // The password is still rated poor, so the primary button is refused, while the way back must
    // not depend on the form.
    Recorded recorded(at(S::emailCreation));
    OnboardingView view(recorded.store, 400);
    view.show();
    QApplication::processEvents();
    EXPECT_FALSE(view.primaryButton()->isEnabled());
    ASSERT_TRUE(view.secondaryButton()->isEnabled());
    QTest::mouseClick(view.secondaryButton(), Qt::LeftButton);
    EXPECT_EQ(recorded.count([](const F::Action& a) { return std::holds_alternative<F::SecondaryButtonTapped>(a); }),
              1);
    EXPECT_EQ(recorded.primaryTaps(), 0);
}

TEST(OnboardingView, ASecondPressWhileTheFirstIsRunningIsIgnored)
{
    // This store does not answer the tap, so the second click arrives while the first is still
    // waiting.
    Recorded recorded(at(S::emailLogIn));
    OnboardingView view(recorded.store, 400);
    view.show();
    QApplication::processEvents();
    QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
    QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
    EXPECT_EQ(recorded.primaryTaps(), 1);
    // The flow answers (here: the stage moves on): the button counts again.
    recorded.store.send(VEL_BINDING(F::State, stage, S::emailForgot));
    recorded.store.send(F::UpdatePrimaryButton{});
    // The view takes in the new stage here. The button is asked for again afterwards, because it
    // may have been made anew with its new text.
    QApplication::processEvents();
    ASSERT_TRUE(view.primaryButton()->isEnabled());
    QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
    EXPECT_EQ(recorded.primaryTaps(), 2);
}

// Start pressed with Space takes its button away: the keyboard parks on the
// view, which then draws no ring around the whole stage.
TEST(OnboardingView, TheKeyboardParkedBetweenStagesShowsNoRing)
{
    FocusRing::install();
    // The feature's own reducer is needed, since the press has to leave the welcome stage for the
    // button to go away.
    arch::Store<F> store(at(S::welcome), F::body());
    OnboardingView view(store, 400);
    view.resize(1000, 640);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view.primaryButton() && view.primaryButton()->isVisible(); }));
    QWidget* before = new QWidget(&view); // a stop to come from by Tab, as a keyboard user does
    before->setFocusPolicy(Qt::TabFocus);
    before->show();
    before->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(before->hasFocus());
    QTest::keyClick(before, Qt::Key_Tab);
    // Tab is pressed at most 20 times, so a button out of Tab's reach fails the assertion below
    // and does not hang the test.
    for (int i = 0; i < 20 && QApplication::focusWidget() != view.primaryButton(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view.primaryButton());
    QTest::keyClick(view.primaryButton(), Qt::Key_Space);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store.state().stage != S::welcome; }));
    // The focused button is gone, and the focus must land on the view itself and not on some
    // control of the new stage.
    ASSERT_EQ(QApplication::focusWidget(), &view) << "the keyboard is not parked on the view";
    QApplication::processEvents();
    EXPECT_FALSE(FocusRing::drawnOver(&view)) << "a ring is drawn around the whole stage";
}

// The calendar question comes in a window of its own while the pressed button
// waits: once it is answered with Return, the next Space presses the next button.
TEST(OnboardingView, AQuestionInAWindowOfItsOwnLeavesTheKeyboardToTheNextButton)
{
    const auto flow = [](F::State& s, const F::Action& a) {
        if (const auto* binding = std::get_if<arch::BindingAction<F::State>>(&a))
            binding->apply(s);
        if (std::holds_alternative<F::PrimaryButtonTapped>(a))
            s.userName = QStringLiteral("asking"); // drawn again, with the button waiting
        return F::E::none();
    };
    F::State state = at(S::permissions);
    // The notifications are already answered and the calendar card is the active one, so the next
    // press is the one that asks about the calendar.
    state.hasRequestedNotifications = true;
    state.currentActiveCard = OnboardingCard::calendarAccess;
    arch::Store<F> store(std::move(state), flow);
    OnboardingView view(store, 400);
    view.resize(1000, 640);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.primaryButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view.primaryButton(), Qt::Key_Space);
    // Qt takes the focus from a widget that is disabled, so from here on the view has to remember
    // that the button had it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view.primaryButton()->isEnabled(); }));

    QMessageBox question(QMessageBox::Question, QStringLiteral("Calendar access"), QStringLiteral("Allow?"),
                         QMessageBox::Ok | QMessageBox::Cancel, &view);
    // open() returns at once, so the test can go on sending to the store while the question is up;
    // exec() would block here.
    question.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&question));
    // Answered: the flow goes on while the question is still up.
    store.send(VEL_BINDING(F::State, hasRequestedCalendar, true));
    store.send(VEL_BINDING(F::State, primaryButtonText, QStringLiteral("Continue")));
    // The button is ready again while the question still has the active window. The focus is
    // therefore checked later, once the question is closed and the view is active.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view.primaryButton()->isEnabled(); }));
    QTest::keyClick(&question, Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !question.isVisible(); }));
    view.activateWindow(); // as the window manager gives the window back
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == view.primaryButton(); }))
        << "the keyboard stayed parked on the view";
}

// A keyboard user presses the stage's buttons with Space: the keyboard stays
// on them while a press waits, when the button is made again with another
// text, and when the copy button turns into "Copied"; so the next Space
// presses the next button, not nothing.
TEST(OnboardingView, TheKeyboardStaysOnTheButtonsItPressed)
{
    // Plays the answers to the permission questions: the first press refuses notifications and
    // moves on to the calendar card, the second allows the calendar and changes the label to
    // "Continue", and a third changes nothing. In other stages it refreshes the buttons, and a
    // copy is marked as done.
    const auto flow = [](F::State& s, const F::Action& a) {
        if (std::holds_alternative<F::CopySecurityCodeButtonTapped>(a))
            s.hasCopiedSecurityCode = true;
        if (std::holds_alternative<F::PrimaryButtonTapped>(a) && s.stage == S::permissions) {
            if (!s.hasRequestedNotifications) {
                s.hasRequestedNotifications = true;
                s.hasAllowedNotifications = false;
                s.currentActiveCard = OnboardingCard::calendarAccess;
                F::updatePrimaryButton(s);
            } else if (!s.hasRequestedCalendar) {
                s.hasRequestedCalendar = true;
                s.hasAllowedCalendarAccess = true;
                s.primaryButtonText = QStringLiteral("Continue");
            }
            return F::E::none();
        }
        F::updatePrimaryButton(s);
        return F::E::none();
    };
    // Sends Space to whatever has the focus and not to a known button, so a press that got lost
    // shows up as a missing tap.
    const auto space = [] {
        QWidget* keyboard = QApplication::focusWidget();
        ASSERT_NE(keyboard, nullptr);
        QTest::keyClick(keyboard, Qt::Key_Space);
        QApplication::processEvents();
    };
    int taps = 0;
    // Counts the taps that reach the store, then hands the action on to the flow above.
    const auto counting = [&](F::State& s, const F::Action& a) {
        taps += std::holds_alternative<F::PrimaryButtonTapped>(a) ? 1 : 0;
        return flow(s, a);
    };

    // Request (notifications), Request (calendar), then Continue.
    arch::Store<F> permissions(at(S::permissions), counting);
    OnboardingView view(permissions, 400);
    view.resize(1000, 640);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.primaryButton()->setFocus(Qt::TabFocusReason);
    // After the first press the label reads "Request" again, now for the calendar, and after the
    // second "Continue". The press after the loop makes three taps.
    for (const QString& next : {QStringLiteral("Request"), QStringLiteral("Continue")}) {
        SCOPED_TRACE(next.toStdString());
        space();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view.primaryButton()->isEnabled(); }));
        EXPECT_EQ(view.primaryButton()->text(), next);
        EXPECT_EQ(QApplication::focusWidget(), view.primaryButton());
    }
    space();
    EXPECT_EQ(taps, 3);

    // Copy, then Tab to Continue.
    taps = 0;
    F::State state = at(S::recoveryCode);
    state.recoveryCode = "Ab3dEf6hIj9lMn0pQr2tUv5xYz8-._q1";
    arch::Store<F> code(std::move(state), counting);
    OnboardingView codeView(code, 400);
    codeView.resize(1000, 640);
    codeView.show();
    codeView.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&codeView));
    VelButton* copy = find<VelButton>(&codeView, "Copy");
    ASSERT_NE(copy, nullptr);
    copy->setFocus(Qt::TabFocusReason);
    space();
    ASSERT_TRUE(code.state().hasCopiedSecurityCode);
    // Looked up by its new name, so the check holds whether the copy button was renamed or
    // replaced.
    EXPECT_EQ(QApplication::focusWidget(), find<VelButton>(&codeView, "Copied"));
    // Copying is what enables Continue; while it was disabled, Tab would have passed it by.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), codeView.primaryButton());
    space();
    EXPECT_EQ(taps, 1);
}

// Return in the nickname field continues as the button does, and only when
// the button could: a name of white space alone is refused by both.
TEST(OnboardingView, ReturnInTheNicknameFieldContinuesLikeTheButton)
{
    struct Case {
        const char* typed;
        bool continues;
    };
    // The typed text decides both ways of going on: "Ada" passes, while three spaces or nothing at
    // all are refused.
    for (const Case& c : {Case{"Ada", true}, Case{"   ", false}, Case{"", false}}) {
        SCOPED_TRACE(c.typed);
        Recorded recorded(at(S::name));
        OnboardingView view(recorded.store, 400);
        view.resize(1000, 640);
        view.show();
        QApplication::processEvents();
        auto* field = find<OnboardingField>(&view, "Nickname");
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClicks(field, c.typed);
        QApplication::processEvents();
        // The spaces reach the state as typed. The check for a usable name ignores them, but the
        // stored text is not trimmed while the user types.
        EXPECT_EQ(recorded.store.state().userName, QString::fromLatin1(c.typed));
        EXPECT_EQ(view.primaryButton()->isEnabled(), c.continues);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(recorded.primaryTaps(), c.continues ? 1 : 0);
        // The button itself takes no click either while it is refused.
        QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
        // For "Ada" the count stays at 1 for another reason: the press made by Return is still
        // unanswered, so the click is ignored as a second one.
        EXPECT_EQ(recorded.primaryTaps(), c.continues ? 1 : 0);
    }
}

// The user presses the primary button and types at once: the next screen's
// field has the keyboard, so nothing typed is lost.
TEST(OnboardingView, WhatIsTypedOnANewScreenGoesIntoItsField)
{
    struct Case {
        S from;
        S to;
        // Names the field of the state that must receive the text, so one loop can serve several
        // screens.
        QString F::State::*typedInto;
    };
    for (const Case& c : {Case{S::name, S::petSelection, &F::State::petName},
                          Case{S::petSelection, S::name, &F::State::userName},
                          Case{S::name, S::emailCreation, &F::State::emailAddress},
                          Case{S::name, S::emailLogIn, &F::State::emailAddress},
                          Case{S::name, S::emailForgot, &F::State::emailAddress},
                          Case{S::name, S::recoveryCodeRequest, &F::State::recoveryCode}}) {
        SCOPED_TRACE(onboardingStageName(c.to).toStdString());
        F::State state = at(c.from);
        // Fills what the starting stage needs to enable its button and leaves the target field
        // empty, because the final check expects exactly "typed". Going from petSelection to name,
        // for example, the pet is "Rex" and the user name is empty.
        state.userName = c.from == S::name ? QStringLiteral("Ada") : QString();
        state.petName = c.from == S::petSelection ? QStringLiteral("Rex") : QString();
        state.selectedPet = PetType::dog;
        F::updatePrimaryButton(state);
        const S target = c.to;
        arch::Store<F> store(std::move(state), [target](F::State& s, const F::Action& a) {
            if (const auto* binding = std::get_if<arch::BindingAction<F::State>>(&a))
                binding->apply(s);
            if (const auto* code = std::get_if<F::UpdateRecoveryCode>(&a))
                s.recoveryCode = code->value;
            // The tap moves straight to the target stage, even to one that does not follow in the
            // real flow, so each screen can be tried from an enabled button.
            if (std::holds_alternative<F::PrimaryButtonTapped>(a)) {
                s.stage = target;
                F::updatePrimaryButton(s);
            }
            return F::E::none();
        });
        OnboardingView view(store, 400);
        view.resize(1000, 600);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        ASSERT_NE(view.primaryButton(), nullptr);
        ASSERT_TRUE(view.primaryButton()->isEnabled());
        QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
        // The screen carries its stage as object name, which tells when the old one has been
        // replaced.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view.screen()->objectName() == onboardingStageName(c.to); }));
        QApplication::processEvents();
        // The keys go to whatever has the focus and not to a field found by name, since the focus
        // is what is being tested.
        QWidget* keyboard = QApplication::focusWidget();
        ASSERT_NE(keyboard, nullptr);
        QTest::keyClicks(keyboard, "typed");
        EXPECT_EQ(store.state().*c.typedInto, QStringLiteral("typed"));
    }
}

namespace {

// An account service on loopback that reads each request and answers only when told.
class HeldAccountService : public QTcpServer {
public:
    // Counts the sign-up requests that arrived, so a test can wait until one is really on its way
    // before it looks at the buttons.
    int signUps = 0;

    HeldAccountService()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so all of them are taken.
            while (QTcpSocket* socket = nextPendingConnection()) {
                // The socket is the context of the connection, so the handler goes away with it
                // and the captured pointer is not used after that.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (socket->readAll().contains("accounts:signUp")) {
                        ++signUps;
                        m_held.append(socket);
                    }
                });
            }
        });
    }
    // Sends the same complete response to each sign-up held so far and closes its connection. The
    // list is then emptied, so the next call answers later requests alone.
    void answer(int status, const QByteArray& body)
    {
        for (const QPointer<QTcpSocket>& socket : std::as_const(m_held)) {
            // The pointer is null when the socket was deleted while it was held.
            if (!socket)
                continue;
            socket->write("HTTP/1.1 " + QByteArray::number(status)
                          + " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        }
        m_held.clear();
    }

private:
    // The sockets are not owned here, so guarded pointers are used that turn null when one is
    // deleted.
    QList<QPointer<QTcpSocket>> m_held;
};

} // namespace

// A slow sign-up holds the button: a second click while the account service
// has not answered sends nothing, and the button is back once it answers.
TEST(OnboardingView, TheCreateButtonWaitsForTheSignUpItSent)
{
    // No port is given, so the system picks a free one; the address of the service below is built
    // from it. The session store is in memory, so no session outlives the test.
    HeldAccountService server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    AuthStateManager::Services services;
    services.service = std::make_shared<AuthService>(
        AuthConfiguration::emulator(QStringLiteral("127.0.0.1:%1").arg(server.serverPort())),
        AuthSessionStore::inMemory());
    const std::shared_ptr<FirebaseAuthClient> auth = makeFirebaseAuthClient(std::move(services));

    F::State state = at(S::emailCreation);
    state.emailAddress = "ada@example.com";
    state.password = "Abcdef12!";
    state.passwordStrength = PasswordStrength::excellent;
    // Shared with the reducer, which is copied into the store, so the test can read the count from
    // outside.
    auto taps = std::make_shared<int>(0);
    // The real flow runs behind the counting reducer, so the button waits for a true request and
    // not for a change made by the test.
    const arch::Reducer<F::State, F::Action> body = F::body();
    arch::Store<F> store(
        state,
        [taps, body](F::State& s, const F::Action& a) {
            *taps += std::holds_alternative<F::PrimaryButtonTapped>(a) ? 1 : 0;
            return body(s, a);
        },
        [auth](arch::DependencyValues& d) { d.set<FirebaseAuthClientProvider>(auth); });
    OnboardingView view(store, 400);
    view.resize(1000, 640);
    view.show();
    QApplication::processEvents();
    ASSERT_TRUE(view.primaryButton()->isEnabled());

    QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
    // From here until the answer below, the request has arrived and is unanswered, which is the
    // moment the checks are about.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.signUps == 1; }));
    EXPECT_FALSE(view.primaryButton()->isEnabled());
    EXPECT_FALSE(view.secondaryButton()->isEnabled()); // leaving half-way would strand the account
    QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(*taps, 1);
    EXPECT_FALSE(view.primaryButton()->isEnabled());

    // A refused sign-up must bring the form back ready for another try, not leave it waiting.
    server.answer(400, R"({"error":{"code":400,"message":"EMAIL_EXISTS","status":"INVALID_ARGUMENT"}})");
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        // The button is tested for null first, since the view may have none while it is drawn
        // anew. The auth state is checked too, so the wait ends only when the failure has been
        // taken in.
        return view.primaryButton() && view.primaryButton()->isEnabled()
            && store.state().authState.authenticationState == AuthenticationState::unauthenticated;
    }));
    // The ignored click must not have reached the service either, not even late.
    EXPECT_EQ(server.signUps, 1);
    EXPECT_EQ(*taps, 1);
    EXPECT_TRUE(view.secondaryButton()->isEnabled());
    // The failure has set the shared warning, which later tests would still find.
    SharedKey::warning().set(std::nullopt);
}

TEST(OnboardingView, ASecondFailedSignUpShowsOnlyItsOwnWarning)
{
    HeldAccountService server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    AuthStateManager::Services services;
    services.service = std::make_shared<AuthService>(
        AuthConfiguration::emulator(QStringLiteral("127.0.0.1:%1").arg(server.serverPort())),
        AuthSessionStore::inMemory());
    const std::shared_ptr<FirebaseAuthClient> auth = makeFirebaseAuthClient(std::move(services));
    F::State state = at(S::emailCreation);
    state.emailAddress = "ada@example.com";
    state.password = "Abcdef12!";
    state.passwordStrength = PasswordStrength::excellent;
    // The real body is used because it decides what happens to a warning that is still up when a
    // new attempt begins.
    arch::Store<F> store(state, F::body(), [auth](arch::DependencyValues& d) { d.set<FirebaseAuthClientProvider>(auth); });
    OnboardingView view(store, 400);
    view.resize(1000, 640);
    view.show();
    QApplication::processEvents();

    // Each press is answered with its own failure while the last warning is still shown.
    const QByteArray answers[] = {
        R"({"error":{"code":400,"message":"INVALID_EMAIL","status":"INVALID_ARGUMENT"}})",
        R"({"error":{"code":400,"message":"WEAK_PASSWORD : Password should be at least 6 characters","status":"INVALID_ARGUMENT"}})",
    };
    QStringList shown;
    // The second round starts while the first warning is still set. Merged with it, the second
    // would carry both descriptions, so a new attempt has to drop the old one.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view.primaryButton() && view.primaryButton()->isEnabled(); }));
        QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
        // Waits for the request of this round before answering, because the service answers the
        // requests it holds at that moment and no later ones.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return server.signUps == i + 1; }));
        server.answer(400, answers[i]);
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            // The text is built as "title|description". The first round waits for any text, the
            // second for one that differs from the first; without that, the old warning would be
            // read again.
            const auto w = SharedKey::warning().value();
            const QString text = w ? w->title.toString() + u'|' + (w->description ? w->description->toString() : QString()) : QString();
            return !text.isEmpty() && (shown.isEmpty() || text != shown.last());
        }));
        const auto w = *SharedKey::warning().value();
        shown << w.title.toString() + u'|' + (w.description ? w.description->toString() : QString());
    }
    EXPECT_NE(shown[0], shown[1]);
    // Everything after the first bar, which is the description. The titles may be the same, so the
    // description is what must not turn up again.
    const QString first = shown[0].section(u'|', 1);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_FALSE(shown[1].contains(first)) << shown[1].toStdString() << " still carries " << first.toStdString();
    SharedKey::warning().set(std::nullopt);
}

TEST(OnboardingView, TheAccountFormsFieldsAreDrawnOnTheirOwnBackground)
{
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (dark)
            QApplication::setPalette(darkPalette());
        Recorded recorded(at(S::emailCreation));
        OnboardingView view(recorded.store, 400);
        view.resize(1000, 600);
        view.show();
        QApplication::processEvents();
        for (const char* name : {"Email", "Password"}) {
            SCOPED_TRACE(name);
            auto* field = find<OnboardingField>(&view, name);
            ASSERT_NE(field, nullptr);
            // grab() draws the field alone, in device pixels, so positions in points are
            // multiplied by the ratio. For a field 336 wide at a ratio of 2, the x below is (336 -
            // 24) * 2 = 624.
            const QImage image = field->grab().toImage();
            const double dpr = image.devicePixelRatio();
            // Past the text, mid-height: where the user sees there is a field to type in.
            const QColor fill = image.pixelColor(int((field->width() - 24) * dpr), int(field->height() / 2 * dpr));
            // The theme colours are asked for after the palette is set, so they belong to the
            // scheme of this round. The second check matters as well: with equal colours the field
            // could not be told from the window.
            EXPECT_EQ(fill.rgb(), Theme::customSecondaryBackground().rgb());
            EXPECT_NE(fill.rgb(), Theme::customBackground().rgb());
        }
    }
    QApplication::setPalette(light);
}

// The account forms' fields take the screen's width (400 at most, less its
// padding of 32 each side), not what their text asks, and keep their place
// when the strength rating appears under the password.
TEST(OnboardingView, TheAccountFormsFieldsTakeTheScreensWidthAndStayPut)
{
    for (const S stage : {S::emailLogIn, S::emailCreation}) {
        SCOPED_TRACE(onboardingStageName(stage).toStdString());
        const QPalette light = QApplication::palette();
        for (const bool dark : {false, true}) {
            if (dark)
                QApplication::setPalette(darkPalette());
            Recorded recorded(at(stage));
            OnboardingView view(recorded.store, 400);
            view.resize(1000, 600); // the smallest window
            view.show();
            QApplication::processEvents();
            auto* email = find<OnboardingField>(&view, "Email");
            auto* password = find<OnboardingField>(&view, "Password");
            ASSERT_NE(email, nullptr);
            ASSERT_NE(password, nullptr);
            // 400 less 32 on each side gives 336.
            EXPECT_EQ(email->width(), 400 - 2 * 32);
            // The row around the password field is measured and not the field itself, since the
            // row is what lines up with the email field.
            EXPECT_EQ(password->parentWidget()->width(), email->width()) << "the password row";
            // Positions are taken in the view's coordinates before anything is typed, to be
            // compared once the rating has come up.
            const QPoint emailAt = email->mapTo(&view, QPoint());
            const QPoint passwordAt = password->mapTo(&view, QPoint());
            // A long address has to scroll inside the field; a field that grew with its text would
            // fail the width check below.
            QTest::keyClicks(email, "ada.lovelace@analytical-engine.example.com");
            // Twelve characters with a capital and a digit are rated excellent, so on the creation
            // form the rating appears and could push the fields.
            QTest::keyClicks(password, "Abcd1234efgh");
            QApplication::processEvents();
            EXPECT_EQ(email->width(), 400 - 2 * 32);
            EXPECT_EQ(email->mapTo(&view, QPoint()), emailAt);
            EXPECT_EQ(password->mapTo(&view, QPoint()), passwordAt);
            // The 12 characters fit, masked, with room to spare.
            EXPECT_LT(password->fontMetrics().horizontalAdvance(QString(12, QChar(0x25CF))) + 20,
                      password->width() - 40);
            TestSupport::saveScreenshot(&view, QStringLiteral("onboarding-%1-typed%2")
                                                   .arg(onboardingStageName(stage), dark ? "-dark" : ""));
        }
        QApplication::setPalette(light);
    }
}

// The privacy stage: the cards share their left edge, each description has
// the height its lines need, and "Privacy Policy" links to "/privacy", as
// does the sheet of the sign-in choice.
TEST(OnboardingView, ThePrivacyCardsLineUpAndTheLinkGoesToThePolicy)
{
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        if (dark)
            QApplication::setPalette(darkPalette());
        Recorded recorded(at(S::privacy));
        OnboardingView view(recorded.store, 400);
        view.resize(1000, 600);
        view.show();
        QApplication::processEvents();
        const QList<OnboardingCardView*> cards = view.screen()->findChildren<OnboardingCardView*>();
        ASSERT_EQ(cards.size(), 3);
        for (OnboardingCardView* card : cards) {
            SCOPED_TRACE(card->title().toStdString());
            // Compared in the view's coordinates, so it does not matter how the cards are nested.
            EXPECT_EQ(card->mapTo(&view, QPoint()).x(), cards.first()->mapTo(&view, QPoint()).x());
            for (QLabel* label : card->findChildren<QLabel*>()) {
                if (label->wordWrap()) {
                    // heightForWidth gives the height of the wrapped text at the width the label
                    // really got; anything less would cut off its last line.
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
                }
            }
        }
        auto* agreement = find<QLabel>(view.screen(), "Privacy Policy");
        ASSERT_NE(agreement, nullptr);
        EXPECT_TRUE(agreement->text().contains(QStringLiteral("href=\"https://velbin.app/privacy\"")));
        EXPECT_EQ(PrivacyPolicyView::pageURL(), QUrl(QStringLiteral("https://velbin.app/privacy")));
        TestSupport::saveScreenshot(&view, dark ? QStringLiteral("onboarding-privacy-dark") : QStringLiteral("onboarding-privacy"));
    }
    QApplication::setPalette(light);
}

// From the keyboard the policy's line is one Tab stop: Return opens the page, and Tab goes on
// to the screen's button instead of cycling inside the line.
TEST(OnboardingView, ThePrivacyLineIsOneTabStopThatReturnOpens)
{
    // Collects the addresses that are opened while it is alive, so it has to exist before Return
    // is pressed.
    const TestSupport::OpenedUrls opened;
    Recorded recorded(at(S::privacy));
    OnboardingView view(recorded.store, 400);
    view.resize(1000, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto* agreement = find<QLabel>(view.screen(), "Privacy Policy");
    ASSERT_NE(agreement, nullptr);
    agreement->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(agreement->hasFocus());
    QTest::keyClick(agreement, Qt::Key_Return);
    // Compared with a list of one, so a page opened twice by a single Return fails too.
    EXPECT_EQ(opened.urls(), QList<QUrl>{PrivacyPolicyView::pageURL()});
    QTest::keyClick(agreement, Qt::Key_Tab);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_NE(QApplication::focusWidget(), agreement);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Understood"));
}

// The recovery-code card is rounded, and the copy button keeps its width from "Copy" to "Copied".
TEST(OnboardingView, TheRecoveryCodeCardIsRoundedAndTheCopyButtonKeepsItsWidth)
{
    F::State state = at(S::recoveryCode);
    state.recoveryCode = "Ab3dEf6hIj9lMn0pQr2tUv5xYz8-._q1";
    Recorded recorded(state);
    OnboardingView view(recorded.store, 400);
    view.resize(1000, 600);
    view.show();
    QApplication::processEvents();
    auto* screen = view.screen();
    // The card has no lookup name of its own here, so it is reached as the parent of the code
    // label.
    QWidget* card = find<QLabel>(screen, "Recovery code")->parentWidget();
    const QImage image = card->grab().toImage();
    const double dpr = image.devicePixelRatio();
    const QColor fill = QColor(0x28, 0x28, 0x2A);
    // A point 8 in from the left at mid-height lies on the card's fill, while the point at 2, 2
    // lies outside the curve of the corner and must show something else.
    EXPECT_EQ(image.pixelColor(int(8 * dpr), int(card->height() / 2 * dpr)).rgb(), fill.rgb());
    EXPECT_NE(image.pixelColor(int(2 * dpr), int(2 * dpr)).rgb(), fill.rgb()) << "a rounded corner";
    // 48 points above and below the code, then a grey rule across the card and the footer
    // with the product's icon midway between its two words.
    auto labelled = [&](const QString& text) -> QLabel* {
        for (QLabel* label : card->findChildren<QLabel*>())
            if (label->text() == text)
                return label;
        return nullptr;
    };
    QLabel* code = find<QLabel>(screen, "Recovery code");
    QLabel* heading = labelled("RECOVERY CODE");
    auto* rule = card->findChild<QWidget*>("recoveryCodeRule");
    // Checked before the geometry is read below, because each lookup returns null when its widget
    // is absent.
    ASSERT_TRUE(rule && heading);
    EXPECT_GE(code->geometry().top() - heading->geometry().bottom(), 48) << "48 points above the code";
    EXPECT_GE(rule->y() - code->geometry().bottom(), 48) << "48 points below it";
    EXPECT_EQ(rule->height(), 2);
    EXPECT_GE(rule->width(), card->width() - 2);
    EXPECT_GE(rule->y(), code->geometry().bottom());
    // Reads the second of the rule's two rows, half-way across the card.
    EXPECT_EQ(image.pixelColor(int(card->width() / 2 * dpr), int((rule->y() + 1) * dpr)).rgb(), Theme::customGray().rgb());
    auto* icon = card->findChild<QLabel*>("recoveryCodeIcon");
    ASSERT_TRUE(icon);
    EXPECT_FALSE(icon->pixmap().isNull());
    EXPECT_EQ(icon->size(), QSize(20, 20));
    QLabel* keepSafe = labelled("KEEP SAFE");
    QLabel* brand = labelled("VELBIN");
    ASSERT_TRUE(keepSafe && brand);
    EXPECT_GT(icon->y(), rule->y());
    // QRect::right() is one less than the true edge. Both gaps use it, so the error cancels out in
    // the difference, and the 2 allowed covers rounding in the layout.
    const int leftGap = icon->x() - keepSafe->geometry().right(), rightGap = brand->x() - icon->geometry().right();
    EXPECT_LE(std::abs(leftGap - rightGap), 2) << leftGap << " " << rightGap;
    TestSupport::saveScreenshot(&view, QStringLiteral("onboarding-recoveryCode"));
    auto* copy = find<VelButton>(screen, "Copy");
    ASSERT_NE(copy, nullptr);
    const QRect before = copy->geometry();
    recorded.store.send(VEL_BINDING(F::State, hasCopiedSecurityCode, true));
    QApplication::processEvents();
    auto* copied = find<VelButton>(screen, "Copied");
    ASSERT_NE(copied, nullptr);
    // Position and size both have to match, so the longer word neither widens the button nor moves
    // it.
    EXPECT_EQ(copied->geometry(), before);
    TestSupport::saveScreenshot(&view, QStringLiteral("onboarding-recoveryCode-copied"));
}

TEST(OnboardingView, TheAccountFormShowsTheEyeAndTheRatingOnlyWithAPassword)
{
    Recorded recorded(at(S::emailCreation));
    OnboardingView view(recorded.store, 400);
    view.show();
    QApplication::processEvents();
    auto* password = find<OnboardingField>(&view, "Password");
    ASSERT_NE(password, nullptr);
    // With an empty password there is nothing to rate or to show, so neither widget may be on
    // screen.
    EXPECT_EQ(find<PasswordStrengthIndicator>(&view, "Password strength"), nullptr);
    EXPECT_EQ(find<QToolButton>(&view, "Show password"), nullptr);

    QTest::keyClicks(password, "Abcd1");
    QApplication::processEvents();
    auto* indicator = find<PasswordStrengthIndicator>(&view, "Password strength");
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->strengthText(), "Password strength: Medium");
    // The store here does no rating of its own, so this value must have come from the view as a
    // binding, along with the text.
    EXPECT_EQ(recorded.store.state().passwordStrength, PasswordStrength::medium);
    auto* eye = find<QToolButton>(&view, "Show password");
    ASSERT_NE(eye, nullptr);
    TestSupport::saveScreenshot(&view, "onboarding-emailCreation-typed");

    // Return with a medium rating does nothing; with a good one it creates the account.
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(recorded.primaryTaps(), 0);
    // The sixth character takes "Abcd12" from medium to good, and so over the limit for Return in
    // this field.
    QTest::keyClicks(password, "2");
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(recorded.primaryTaps(), 1);

    // Shown in clear and hidden again, the text stays.
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(password->text(), "Abcd12");
    // Emptying the field takes the rating away again, so it depends on the present text and not on
    // having been shown once.
    password->selectAll();
    QTest::keyClick(password, Qt::Key_Backspace);
    QApplication::processEvents();
    EXPECT_EQ(find<PasswordStrengthIndicator>(&view, "Password strength"), nullptr);

    // While the account is being checked the whole form is replaced, so a field that was there
    // before can no longer be found.
    recorded.store.send(VEL_BINDING(F::State, authState.authenticationState, AuthenticationState::authenticating));
    QApplication::processEvents();
    EXPECT_EQ(find<OnboardingField>(&view, "Email"), nullptr); // only the loader
}

TEST(OnboardingView, TheRecoveryCodeIsMaskedUntilRevealedAndCopiedAsASecret)
{
    F::State state = at(S::recoveryCode);
    state.recoveryCode = "Ab3dEf6hIj9lMn0pQr2tUv5xYz8-._q1";
    Recorded recorded(state);
    OnboardingView view(recorded.store, 400);
    view.show();
    QApplication::processEvents();
    auto* code = find<QLabel>(&view, "Recovery code");
    ASSERT_NE(code, nullptr);
    // Part of the code is enough to look for: a mask that let the beginning through would fail
    // here.
    EXPECT_FALSE(code->text().contains("Ab3d"));
    EXPECT_TRUE(code->accessibleDescription().isEmpty()); // masked for a screen reader too
    auto* reveal = find<QToolButton>(&view, "Show recovery code");
    ASSERT_NE(reveal, nullptr);
    QTest::mouseClick(reveal, Qt::LeftButton);
    EXPECT_EQ(code->text(), state.recoveryCode);
    // Its name says what it is; a screen reader reads the shown code from its description.
    EXPECT_EQ(code->accessibleDescription(), state.recoveryCode);
    TestSupport::saveScreenshot(&view, "onboarding-recoveryCode-revealed");

    auto* copy = find<VelButton>(&view, "Copy");
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(copy, Qt::LeftButton);
    // The tap is logged but has no effect in this store, which is why the copying itself is tried
    // on the feature below.
    EXPECT_EQ(recorded.count([](const F::Action& a) {
                  return std::holds_alternative<F::CopySecurityCodeButtonTapped>(a);
              }),
              1);

    // The feature's copy: the code alone, marked secret for clipboard managers.
    F::State copied = state;
    // Runs on a copy of the state, so the code it puts on the clipboard can be compared with the
    // original.
    F::reduce(copied, F::CopySecurityCodeButtonTapped{});
    EXPECT_TRUE(copied.hasCopiedSecurityCode);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), state.recoveryCode);
    // Clipboard tools that know this hint, such as KDE's, keep the entry out of their history.
    EXPECT_EQ(data->data("x-kde-passwordManagerHint"), "secret");
}

TEST(OnboardingView, PetCardsPickAndPermissionCardsFollowTheAnswers)
{
    Recorded pets(at(S::petSelection));
    OnboardingView petView(pets.store, 400);
    petView.show();
    QApplication::processEvents();
    QWidget* cat = find<QWidget>(&petView, "Cat");
    QWidget* dog = find<QWidget>(&petView, "Dog");
    ASSERT_TRUE(cat && dog);
    // Assistive tools see the two cards as radio buttons, the chosen one checked.
    const auto checked = [](QWidget* card) {
        // Asks for the interface that a screen reader would use, so the role and the check mark
        // are tested as they are announced and not as they are painted.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(card);
        EXPECT_EQ(accessible->role(), QAccessible::RadioButton) << card->accessibleName().toStdString();
        EXPECT_TRUE(accessible->state().checkable);
        return bool(accessible->state().checked);
    };
    ASSERT_EQ(pets.store.state().selectedPet, PetType::dog);
    EXPECT_TRUE(checked(dog));
    EXPECT_FALSE(checked(cat));
    QTest::mouseClick(cat, Qt::LeftButton);
    // The tap must carry the pet that was clicked, and must be sent once.
    EXPECT_EQ(pets.count([](const F::Action& a) {
                  const auto* picked = std::get_if<F::PetSelected>(&a);
                  return picked && picked->newPetType == PetType::cat;
              }),
              1);
    EXPECT_TRUE(checked(cat));
    EXPECT_FALSE(checked(dog));
    // From the keyboard: Space on the focused card chooses it; the store's choice is what shows.
    dog->setFocus();
    QTest::keyClick(dog, Qt::Key_Space);
    EXPECT_EQ(pets.store.state().selectedPet, PetType::dog);
    EXPECT_TRUE(checked(dog));
    EXPECT_FALSE(checked(cat));
    // Chosen through the store without touching a card: the marks must follow the state, not the
    // last click.
    pets.store.send(F::PetSelected{PetType::cat});
    QApplication::processEvents();
    EXPECT_TRUE(checked(cat));
    EXPECT_FALSE(checked(dog));

    // Both questions are answered with no: notifications explicitly, the calendar by being
    // requested while its permission keeps the false it was built with.
    F::State state = at(S::permissions);
    state.currentActiveCard = OnboardingCard::calendarAccess;
    state.hasAllowedNotifications = false;
    state.hasRequestedCalendar = true;
    Recorded permissions(state);
    OnboardingView view(permissions.store, 400);
    view.show();
    QApplication::processEvents();
    auto* notifications = find<OnboardingCardView>(&view, "Allow Notifications");
    auto* calendar = find<OnboardingCardView>(&view, "Allow Calendar Access");
    ASSERT_TRUE(notifications && calendar);
    EXPECT_EQ(notifications->icon(), QString("xmark.circle.fill"));
    // The calendar card is the active one, so the other is dimmed to half, even though both show
    // the same icon.
    EXPECT_EQ(notifications->opacity(), 0.5);
    // Refused here only when no notification service answers: the card says so, in words and to a screen reader.
    EXPECT_TRUE(notifications->description().contains("No notification service")) << qPrintable(notifications->description());
    EXPECT_TRUE(notifications->accessibleDescription().startsWith("Not allowed: no notification service"));
    // The calendar has no reason to add, so its description stays at the two words.
    EXPECT_EQ(calendar->accessibleDescription(), "Not allowed");
    EXPECT_EQ(calendar->icon(), QString("xmark.circle.fill"));
    EXPECT_EQ(calendar->opacity(), 1.0);
    lightAndDark(state, "onboarding-permissions-answered");
}

namespace {

// The sheet is a window of its own, so it is looked for among the top-level widgets. Hidden ones
// are skipped: a closed dialog that still exists counts as closed.
QDialog* privacyPolicySheet()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget);
            dialog && dialog->isVisible() && dialog->accessibleName() == QStringLiteral("Privacy Policy"))
            return dialog;
    return nullptr;
}

} // namespace

// The notice opens the sheet of the full policy ("/privacy", in the
// browser); only the close mark or the system's own means close it, and
// either way the state follows, so the next tap opens it again.
TEST(OnboardingView, TheNoticeOpensThePrivacyPolicySheetAndOnlyItsMarkClosesIt)
{
    auto opened = std::make_shared<QList<QUrl>>();
    const arch::DependencyValues values = arch::derivedDependencies([&](arch::DependencyValues& d) {
        // Replaces the opener with one that notes the address and reports success, so no browser
        // starts during the test.
        d.set<arch::OpenURLProvider>([opened](const QUrl& url) {
            opened->append(url);
            return true;
        });
    });
    // Keeps the replaced opener in force until the test ends, so it has to be made before the
    // store and the view.
    const arch::DependencyScope scope(values);
    Recorded recorded(at(S::servicesSignIn));
    OnboardingView view(recorded.store, 400);
    view.resize(1000, 640);
    view.show();
    QApplication::processEvents();
    auto* notice = find<QLabel>(view.screen(), QStringLiteral("Privacy Policy and Terms"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(privacyPolicySheet(), nullptr);

    QTest::mouseClick(notice, Qt::LeftButton);
    EXPECT_TRUE(recorded.store.state().showPrivacyPolicyWebView);
    // The tap changes the state at once, but the sheet may come up later, so it is waited for.
    ASSERT_TRUE(TestSupport::waitUntil([] { return privacyPolicySheet() != nullptr; }));
    QDialog* sheet = privacyPolicySheet();
    EXPECT_EQ(sheet->size(), QSize(800, 600));
    auto* policy = sheet->findChild<PrivacyPolicyView*>();
    ASSERT_NE(policy, nullptr);
    EXPECT_EQ(policy->webView()->url(), QUrl(QStringLiteral("https://velbin.app/privacy")));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return opened->size() == 1; }));
    EXPECT_EQ(opened->value(0), QUrl(QStringLiteral("https://velbin.app/privacy")));
    EXPECT_EQ(policy->closeMark()->accessibleName(), QStringLiteral("Close"));
    TestSupport::saveScreenshot(sheet, QStringLiteral("onboarding-privacy-policy-sheet"));
    const QPalette light = QApplication::palette();
    // Switched while the sheet is open, so the dark picture also shows that it follows a change of
    // scheme.
    QApplication::setPalette(darkPalette());
    QApplication::processEvents();
    TestSupport::saveScreenshot(sheet, QStringLiteral("onboarding-privacy-policy-sheet-dark"));
    QApplication::setPalette(light);

    // Beside the mark, in the close row: nothing happens.
    QTest::mouseClick(policy, Qt::LeftButton, {}, QPoint(20, 20));
    QApplication::processEvents();
    // The same sheet must still be there, not a new one opened in its place.
    EXPECT_EQ(privacyPolicySheet(), sheet);
    EXPECT_TRUE(recorded.store.state().showPrivacyPolicyWebView);

    QTest::mouseClick(policy->closeMark(), Qt::LeftButton);
    EXPECT_TRUE(TestSupport::waitUntil([] { return privacyPolicySheet() == nullptr; }));
    // The flag must go back to false. Left at true, the next tap would write the value it already
    // has, and there would be no change to open the sheet again.
    EXPECT_FALSE(recorded.store.state().showPrivacyPolicyWebView);

    // Again, and closed by the system this time (Escape rejects a dialog).
    QTest::mouseClick(notice, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([] { return privacyPolicySheet() != nullptr; }));
    // Looked up again, because the earlier pointer belongs to the sheet that was closed.
    sheet = privacyPolicySheet();
    sheet->reject();
    EXPECT_TRUE(TestSupport::waitUntil([] { return privacyPolicySheet() == nullptr; }));
    EXPECT_FALSE(recorded.store.state().showPrivacyPolicyWebView);

    // From the keyboard: Tab goes from the e-mail button to the notice, and Return opens the sheet.
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto* email = find<QAbstractButton>(view.screen(), QStringLiteral("Continue with Email"));
    ASSERT_NE(email, nullptr);
    email->setFocus(Qt::TabFocusReason);
    QTest::keyClick(email, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), notice) << "the notice is out of Tab's reach";
    QTest::keyClick(notice, Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([] { return privacyPolicySheet() != nullptr; }));
    privacyPolicySheet()->reject();
    EXPECT_TRUE(TestSupport::waitUntil([] { return privacyPolicySheet() == nullptr; }));
}

// The welcome plays the animation of the scheme, 600 by 360 inside 10 points,
// with the bottom fading into the background; a scheme change switches it.
TEST(OnboardingView, TheWelcomePlaysTheFeatureAnimationOfTheColourScheme)
{
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (dark)
            QApplication::setPalette(darkPalette());
        Recorded recorded(at(S::welcome));
        OnboardingView view(recorded.store, 400);
        view.resize(1000, 800); // room for the animation's full size
        view.show();
        QApplication::processEvents();
        auto* welcome = view.screen()->findChild<WelcomeAnimationView*>();
        ASSERT_NE(welcome, nullptr);
        // The file is chosen by the scheme that was set before the view was built; the change
        // while it is open is tried further down.
        EXPECT_EQ(welcome->animation()->fileName(),
                  dark ? QStringLiteral("features-overview-mac-dark") : QStringLiteral("features-overview-mac"));
        EXPECT_TRUE(welcome->animation()->hasAnimation());
        // 600 by 360 with 10 on each side makes 620 by 380.
        EXPECT_EQ(welcome->sizeHint(), QSize(620, 380));
        EXPECT_EQ(welcome->height(), 380);
        EXPECT_EQ(welcome->animation()->size(), QSize(600, 360));
        EXPECT_EQ(welcome->animation()->geometry().center().x(), welcome->rect().center().x());
        // It never widens the column the screen sits in.
        EXPECT_LE(view.screen()->width(), 600);
        // Going past frame 40 shows that the animation really runs, and the picture is taken well
        // after its start.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return welcome->animation()->currentFrame() > 40; }, 5000));
        TestSupport::saveScreenshot(&view, dark ? QStringLiteral("onboarding-welcome-animation-dark")
                                                : QStringLiteral("onboarding-welcome-animation"));
        // Turns the scheme round with the view still open, so the running animation has to change
        // its file without being built again.
        QApplication::setPalette(dark ? light : darkPalette());
        QApplication::processEvents();
        EXPECT_EQ(welcome->animation()->fileName(),
                  dark ? QStringLiteral("features-overview-mac") : QStringLiteral("features-overview-mac-dark"));
        // Whatever the round has switched to, the next one and later tests start from light.
        QApplication::setPalette(light);
    }
}

namespace {

// Gives a widget's rectangle in the view's coordinates. Widgets with different parents can be
// compared only after this step, since geometry() is relative to the parent.
QRect inView(QWidget* widget, QWidget* view)
{
    return QRect(widget->mapTo(view, QPoint(0, 0)), widget->size());
}

} // namespace

// The main window's smallest size (1000 by 600): the welcome text stands
// whole between the feature animation, shrunk in proportion, and the button.
TEST(OnboardingView, AtTheSmallestWindowTheWelcomeTextStaysClearOfTheFeatureCards)
{
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (dark)
            QApplication::setPalette(darkPalette());
        Recorded recorded(at(S::welcome));
        OnboardingView view(recorded.store, 400);
        view.resize(1000, 600);
        view.show();
        QApplication::processEvents();
        // Qt enlarges a window whose layout needs more room than it was given, so an unchanged
        // size shows that the contents fit.
        EXPECT_EQ(view.size(), QSize(1000, 600)); // nothing in it asks for more
        auto* welcome = view.screen()->findChild<WelcomeAnimationView*>();
        auto* tagline = view.screen()->findChild<QLabel*>(QStringLiteral("tagline"));
        ASSERT_TRUE(welcome && tagline && view.primaryButton());
        const QRect cards = inView(welcome->animation(), &view);
        const QRect text = inView(tagline, &view);
        const QRect button = inView(view.primaryButton(), &view);
        EXPECT_FALSE(cards.intersects(text));
        EXPECT_LT(cards.bottom(), text.top());
        EXPECT_LT(text.bottom(), button.top());
        EXPECT_GE(text.height(), tagline->heightForWidth(tagline->width())); // every line shown
        EXPECT_TRUE(view.rect().contains(cards));
        // The full size has a ratio of 600 / 360, about 1.667. The tolerance allows for sides
        // rounded to whole pixels when the animation shrinks.
        EXPECT_NEAR(double(cards.width()) / cards.height(), 600.0 / 360.0, 0.02);
        EXPECT_EQ(cards.center().x(), inView(welcome, &view).center().x());
        EXPECT_TRUE(TestSupport::waitUntil([&] { return welcome->animation()->currentFrame() > 40; }));
        TestSupport::saveScreenshot(&view, dark ? QStringLiteral("onboarding-welcome-smallest-dark")
                                                : QStringLiteral("onboarding-welcome-smallest"));
    }
    QApplication::setPalette(light);
}

// "Do you already have an account?": both choices show their titles on a
// background of their own, at the smallest window, and each sends its action.
TEST(OnboardingView, TheAccountChoicesShowTheirTitlesOnTheirOwnBackground)
{
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (dark)
            QApplication::setPalette(darkPalette());
        Recorded recorded(at(S::emailSignIn));
        OnboardingView view(recorded.store, 400);
        view.resize(1000, 600);
        view.show();
        QApplication::processEvents();
        EXPECT_EQ(view.size(), QSize(1000, 600));
        auto* create = find<QAbstractButton>(&view, "Create an account");
        auto* logIn = find<QAbstractButton>(&view, "Log-in to account");
        ASSERT_TRUE(create && logIn && view.secondaryButton());
        EXPECT_FALSE(inView(create, &view).intersects(inView(logIn, &view)));
        // The lower choice has to end above the secondary button, which stands closest to it at
        // this height.
        EXPECT_LT(inView(logIn, &view).bottom(), inView(view.secondaryButton(), &view).top());
        for (QAbstractButton* choice : {create, logIn}) {
            SCOPED_TRACE(choice->accessibleName().toStdString());
            // A button squeezed below its size hint would cut into its title.
            EXPECT_GE(choice->height(), choice->sizeHint().height());
            EXPECT_LE(choice->width(), 400);
            const QImage image = choice->grab().toImage();
            const double dpr = image.devicePixelRatio();
            // The fill: the field background, not the window's.
            const QColor fill = image.pixelColor(int((choice->width() - 12) * dpr), int(choice->height() / 2 * dpr));
            EXPECT_EQ(fill.rgb(), Theme::customSecondaryBackground().rgb());
            EXPECT_NE(fill.rgb(), Theme::customBackground().rgb());
            // The title: drawn in the text colour, which stands out from the fill.
            int titlePixels = 0;
            const QColor ink = Theme::neutral();
            // Counts the pixels close to the text colour, from 40 points in to the middle of the
            // button over its full height. A pixel counts when its red, green and blue differences
            // add up to less than 90, so soft edges of letters can count as well.
            for (int y = 0; y < image.height(); ++y)
                for (int x = int(40 * dpr); x < int(choice->width() / 2 * dpr); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    titlePixels += std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green())
                            + std::abs(c.blue() - ink.blue())
                        < 90;
                }
            // The title being set is not enough: this many pixels near the text colour show that
            // it is drawn and stands out.
            EXPECT_GT(titlePixels, 20);
        }
        // The actions do not depend on the scheme, so one round is enough. The store leaves the
        // stage alone, so the second choice is still there after the first is clicked.
        if (!dark) {
            QTest::mouseClick(create, Qt::LeftButton);
            QTest::mouseClick(logIn, Qt::LeftButton);
            EXPECT_EQ(recorded.count([](const F::Action& a) { return std::holds_alternative<F::NewAccountButtonTapped>(a); }),
                      1);
            EXPECT_EQ(recorded.count([](const F::Action& a) { return std::holds_alternative<F::HasAccountButtonTapped>(a); }),
                      1);
        }
        TestSupport::saveScreenshot(&view, dark ? QStringLiteral("onboarding-emailSignIn-smallest-dark")
                                                : QStringLiteral("onboarding-emailSignIn-smallest"));
    }
    QApplication::setPalette(light);
}

// At the main window's smallest size every stage's controls and texts lie
// inside the window, and none is drawn over another.
TEST(OnboardingView, AtTheSmallestWindowNoStageDrawsOneControlOverAnother)
{
    for (const S stage : allOnboardingStages) {
        SCOPED_TRACE(onboardingStageName(stage).toStdString());
        F::State state = filledAt(stage);
        // With a password in the state, the account forms are measured in their fuller form and
        // not as empty fields.
        state.password = "Secret123";
        Recorded recorded(state);
        OnboardingView view(recorded.store, 400);
        view.resize(1000, 600);
        view.show();
        QApplication::processEvents();
        EXPECT_EQ(view.size(), QSize(1000, 600));
        QList<QWidget*> shown;
        for (QWidget* w : view.findChildren<QWidget*>()) {
            // Buttons, text fields and labels with text are what a user sees and uses. Plain
            // containers are left out, as they lie under their contents by design.
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)
                                 || (qobject_cast<QLabel*>(w) && !static_cast<QLabel*>(w)->text().isEmpty());
            // Hidden and empty widgets take up no room on screen, so an overlap with them would
            // mean nothing.
            if (control && w->isVisibleTo(&view) && !w->size().isEmpty())
                shown.append(w);
        }
        for (QWidget* a : shown) {
            // Even a control that covers no other must not be cut off by the window's edge.
            EXPECT_TRUE(view.rect().contains(inView(a, &view)))
                << a->metaObject()->className() << " " << a->accessibleName().toStdString();
            for (QWidget* b : shown) {
                // Comparing the addresses takes each pair once and skips a widget paired with
                // itself. Ancestors are skipped because a child lies inside its parent, as a
                // button inside a text field does.
                if (a >= b || a->isAncestorOf(b) || b->isAncestorOf(a))
                    continue;
                EXPECT_FALSE(inView(a, &view).intersects(inView(b, &view)))
                    << a->metaObject()->className() << " '" << a->accessibleName().toStdString() << "' over "
                    << b->metaObject()->className() << " '" << b->accessibleName().toStdString() << "'";
            }
        }
        TestSupport::saveScreenshot(&view, QStringLiteral("onboarding-%1-smallest").arg(onboardingStageName(stage)));
    }
}
