/*
 * Holds the onboarding flow's state and its reducer. body puts the binding reducer, the pet's
 * reducer and reduce together; reduce handles the button presses, the results of effects and the
 * requests for permissions. A handler that changes the stage follows it with UpdateStageFields,
 * which tells the pet and then fills the button fields from one table. Waiting work runs in
 * effects that copy what they need from State beforehand and send their results back as actions.
 * Sign-in results meet in UpdateAuthState, which chooses the stage that follows.
 */
#include "Onboarding/OnboardingFeature.h"

#include "Onboarding/OnboardingServices.h"
#include "Onboarding/OnboardingWarning.h"

#include "Arch/BuiltinDependencies.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Notifications/NotificationManager.h"
#include "Data/LocalStore/Database/Failure.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <chrono>

#include <exception>

VEL_ACTION_MEMBERS(OnboardingFeature)
bool OnboardingFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(OnboardingFeature::State)

namespace {

// Translates at the moment of the call, so the state holds finished text and the table below can
// stay plain English keys.
QString localized(const char* key)
{
    return QCoreApplication::translate(localizedTextContext, key);
}

// One row of the button table; a label of none keeps the label and its symbol as an earlier stage left them.
struct ButtonRow {
    bool showPrimary;
    const char* primaryText;
    const char* primaryIcon; // none: no symbol
    bool showSecondary;
    const char* secondaryText;
};

// The one place that says which buttons a stage has. It returns untranslated keys;
// updatePrimaryButton translates them and writes them into the state.
ButtonRow buttonRow(OnboardingStage stage)
{
    using S = OnboardingStage;
    switch (stage) {
    case S::welcome:
        return {true, "Start", "arrow.forward", false, nullptr};
    case S::servicesSignIn:
        return {false, nullptr, nullptr, false, nullptr};
    case S::emailSignIn:
        return {false, nullptr, nullptr, true, "Go Back"};
    case S::emailLogIn:
        return {true, "Log In", "chevron.forward", true, "Go Back"};
    case S::emailCreation:
        return {true, "Create account", nullptr, true, "Go Back"};
    case S::emailForgot:
        return {true, "Send Email", nullptr, true, "Go Back"};
    case S::recoveryCode:
        return {true, "Continue", "arrow.forward", false, nullptr};
    case S::recoveryCodeRequest:
        return {true, "Continue", "arrow.forward", true, "Cancel"};
    case S::name:
        return {true, "Continue", "checkmark", false, nullptr};
    case S::petSelection:
        return {true, "Select", "arrow.forward", false, nullptr};
    case S::permissions:
        return {true, "Request", nullptr, false, nullptr};
    case S::privacy:
    case S::betaTesting:
        return {true, "Understood", nullptr, false, nullptr};
    case S::allSet:
        return {true, "Let's go!", nullptr, false, nullptr};
    }
    // Reached only by a value that is none of the listed stages: both buttons are hidden and their
    // labels kept.
    return {false, nullptr, nullptr, false, nullptr};
}

// Where "Go Back" leads; the stage itself where the button has nowhere to go.
OnboardingStage previousStage(OnboardingStage stage)
{
    // The way back has two steps: emailLogIn, emailCreation and emailForgot lead to emailSignIn,
    // and that leads to servicesSignIn.
    switch (stage) {
    case OnboardingStage::emailSignIn:
        return OnboardingStage::servicesSignIn;
    case OnboardingStage::emailLogIn:
    case OnboardingStage::emailCreation:
    case OnboardingStage::emailForgot:
        return OnboardingStage::emailSignIn;
    // recoveryCodeRequest has a secondary button too, but SecondaryButtonTapped deals with its
    // Cancel before asking here.
    default:
        return stage;
    }
}

// Compares two sign-in results by their contents, so that actions carrying them can be compared.
bool sameResult(const std::variant<AppleAuthorization, AppleAuthorizationError>& a,
                const std::variant<AppleAuthorization, AppleAuthorizationError>& b)
{
    // With the kinds known to be equal, the std::get calls below cannot throw: if a holds an
    // error, so does b.
    if (a.index() != b.index())
        return false;
    if (const auto* error = std::get_if<AppleAuthorizationError>(&a)) {
        const auto& other = std::get<AppleAuthorizationError>(b);
        return error->code() == other.code() && error->localizedDescription() == other.localizedDescription();
    }
    const auto& left = std::get<AppleAuthorization>(a).credential;
    const auto& right = std::get<AppleAuthorization>(b).credential;
    if (left.has_value() != right.has_value())
        return false;
    // Both are without a credential here, since the check above has ruled out just one of them
    // lacking it.
    if (!left)
        return true;
    return left->user == right->user && left->identityToken == right->identityToken
        && left->authorizationCode == right->authorizationCode && left->email == right->email
        && left->fullName == right->fullName && left->rawNonce == right->rawNonce;
}

// The code goes to the clipboard marked as a secret, so that clipboard
// managers keep no history of it, and leaves it after a minute unless the
// user has copied something else meanwhile.
void copySecret(const QString& code)
{
    // The clipboard belongs to QGuiApplication. With no application, or one without a GUI, the
    // cast gives null and nothing is copied.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // No delete is needed: the clipboard takes ownership in setMimeData.
    auto* data = new QMimeData;
    data->setText(code);
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    app->clipboard()->setMimeData(data);
    // With app as the context object the timer's function does not run once the application is
    // gone. The text is compared first, so something copied in the meantime stays.
    QTimer::singleShot(std::chrono::seconds(60), app, [code] {
        if (QGuiApplication::clipboard()->text() == code)
            QGuiApplication::clipboard()->clear();
    });
}

} // namespace

// The starting values must agree with the welcome row of buttonRow, "Start" with "arrow.forward",
// because no UpdateStageFields has run when the first screen is shown.
OnboardingFeature::State::State(bool hasAllowedCalendarAccess, bool hasAllowedNotifications)
    : authState(signedOutState(arch::dependency<arch::DateProvider>()())),
      hasAllowedCalendarAccess(hasAllowedCalendarAccess), hasAllowedNotifications(hasAllowedNotifications),
      petState{OnboardingStage::welcome, PetType::dog, localized("Welcome to \n Velbin!")},
      primaryButtonText(localized("Start")), primaryButtonTrailingIcon(QStringLiteral("arrow.forward"))
{
}

// The empty auth state, used both at the start and after a log-in that threw. The time is passed
// in, so the caller decides which clock it comes from.
AuthState OnboardingFeature::signedOutState(Date now)
{
    return AuthState{AuthenticationState::unauthenticated, QString(), QString(), QString(), std::nullopt,
                     UserInfo(QMap<QString, bool>{}, 0, QString(), true, QString(), now, QString(), std::nullopt,
                              QString())};
}

// Two requests are equal when their scopes, nonce and state are; nothing else in the request is
// compared.
bool OnboardingFeature::HandleSignInWithAppleRequest::operator==(const HandleSignInWithAppleRequest& other) const
{
    return request.requestedScopes == other.request.requestedScopes && request.nonce == other.request.nonce
        && request.state == other.request.state;
}

bool OnboardingFeature::HandleSignInWithAppleCompletion::operator==(const HandleSignInWithAppleCompletion& other) const
{
    return nonce == other.nonce && sameResult(result, other.result);
}

// An error is described by its text, but an authorization only by its kind. Keep it so: the
// credential holds an identity token and an authorization code, which would otherwise end up in
// debug output.
QString OnboardingFeature::HandleSignInWithAppleCompletion::debugDescription() const
{
    if (const auto* error = std::get_if<AppleAuthorizationError>(&result))
        return QStringLiteral("HandleSignInWithAppleCompletion(error: %1)").arg(error->localizedDescription());
    return QStringLiteral("HandleSignInWithAppleCompletion(authorization)");
}

// The first two reducers handle binding actions and the pet's actions, which is why reduce answers
// both kinds with no effect.
arch::Reducer<OnboardingFeature::State, OnboardingFeature::Action> OnboardingFeature::body()
{
    return arch::combine<State, Action>({
        arch::bindingReducer<State, Action>(),
        arch::scope<OnboardingPetFeature>(&State::petState, arch::caseOf<Action, PetAction>()),
        &OnboardingFeature::reduce,
    });
}

// Fills the button fields from the table row of the current stage, so it has to run after the
// stage is set. It overwrites what ChangeButtonVisibility and the permission handlers have
// written.
void OnboardingFeature::updatePrimaryButton(State& state)
{
    const ButtonRow row = buttonRow(state.stage);
    state.showPrimaryButton = row.showPrimary;
    // From welcome to servicesSignIn the button is hidden but keeps "Start" and its arrow. At
    // emailCreation it becomes "Create account", and the missing symbol there clears the arrow
    // instead of keeping it.
    if (row.primaryText) {
        state.primaryButtonText = localized(row.primaryText);
        state.primaryButtonTrailingIcon =
            row.primaryIcon ? std::optional<QString>(QString::fromLatin1(row.primaryIcon)) : std::nullopt;
    }
    state.showSecondaryButton = row.showSecondary;
    if (row.secondaryText) {
        state.secondaryButtonText = localized(row.secondaryText);
        state.secondaryButtonLeadingIcon = QStringLiteral("chevron.backward");
    }
}

OnboardingFeature::E OnboardingFeature::reduce(State& state, const Action& action)
{
    // Without an argument the refresh is animated; std::nullopt sends it plain. The two actions
    // that UpdateStageFields then sends are animated in both cases.
    const auto refresh = [](std::optional<arch::Animation> animation = OnboardingFeature::animation()) {
        return animation ? E::send(UpdateStageFields{}, *animation) : E::send(UpdateStageFields{});
    };
    // The visit compiles only if there is a handler for every kind of action, and each handler has
    // to return the same effect type.
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<State>&) { return E::none(); },
            [&](const ChangeButtonVisibility& a) {
                // Holds only until the next UpdatePrimaryButton, which sets the visibility from
                // the table again.
                state.showPrimaryButton = a.isVisible;
                return E::none();
            },
            [&](const ChangeSecondaryButtonVisibility& a) {
                state.showSecondaryButton = a.isVisible;
                return E::none();
            },
            [&](const HandleSignInWithAppleRequest&) { return E::none(); },
            [&](const HandleSignInWithAppleCompletion& a) { return handleSignInWithApple(a.result, a.nonce, state); },
            [&](const PetAction&) { return E::none(); },
            [&](const PetSelected& a) {
                // The choice is kept twice: here for the press that saves it, and in the pet's own
                // state for the picture.
                state.selectedPet = a.newPetType;
                return E::send(PetAction{OnboardingPetFeature::UpdateSelectedPet{a.newPetType}}, animation());
            },
            [&](const UpdateAuthState& a) {
                // Stored before the check, so a state that is not authenticated replaces the
                // earlier one too.
                state.authState = a.newState;
                // The stage stays as it is and both buttons are shown again, so the user can retry
                // from the same form. The clock is taken here, before the effect starts.
                if (a.newState.authenticationState != AuthenticationState::authenticated) {
                    auto clock = arch::dependency<arch::MainQueueProvider>();
                    return E::run([clock](arch::Send<Action> send) -> QCoro::Task<> {
                        showOnboardingWarning(LocalizedText("Error signing in"),
                                              LocalizedText("Unable to authenticate."), WarningType::error, clock);
                        send(ChangeButtonVisibility{true}, animation());
                        send(ChangeSecondaryButtonVisibility{true}, animation());
                        co_return;
                    });
                }
                const bool hasCode = a.newState.recoveryCode.has_value();
                // Only three stages wait for a sign-in. At servicesSignIn a new user goes to
                // recoveryCode, an existing one with a code to allSet, and one with neither stays.
                // emailCreation leads to recoveryCode in each case, and emailLogIn goes there only
                // without a code.
                switch (state.stage) {
                case OnboardingStage::servicesSignIn:
                    // Tested before the code, because a new account may have one as well and its
                    // user still has to be shown it. UpdateIsNewUser must therefore arrive before
                    // this action.
                    if (state.isNewUser) {
                        state.isAuthenticating = false;
                        state.stage = OnboardingStage::recoveryCode;
                    } else if (hasCode) {
                        state.isAuthenticating = false;
                        state.stage = OnboardingStage::allSet;
                    }
                    break;
                case OnboardingStage::emailCreation:
                    state.stage = OnboardingStage::recoveryCode;
                    break;
                case OnboardingStage::emailLogIn:
                    state.stage = hasCode ? OnboardingStage::allSet : OnboardingStage::recoveryCode;
                    break;
                // A repeated report changes no stage: the second one of an Apple sign-in finds an
                // existing account already at allSet.
                default:
                    break;
                }
                return refresh(std::nullopt);
            },
            [&](const UpdateCalendarAccess& a) {
                // Set on a refusal as well, so that the next press moves on instead of asking
                // again. The label is written directly because the stage is unchanged, and the
                // table's text for it would still be "Request".
                state.hasAllowedCalendarAccess = a.granted;
                state.hasRequestedCalendar = true;
                state.primaryButtonText = localized("Continue");
                return E::none();
            },
            [&](const UpdateIsNewUser& a) {
                state.isNewUser = a.value;
                return E::none();
            },
            [&](const UpdateNickname& a) {
                state.userName = a.value;
                return E::none();
            },
            [&](const UpdateNotificationAllowances& a) {
                // Granted or not, the question counts as asked and the calendar card is next; the
                // following press of the primary button asks for the calendar.
                state.hasAllowedNotifications = a.value;
                state.hasRequestedNotifications = true;
                state.currentActiveCard = OnboardingCard::calendarAccess;
                return E::none();
            },
            [&](const UpdatePasswordResetEmailSent& a) {
                state.passwordResetEmailSent = a.value;
                return E::none();
            },
            [&](const UpdateRecoveryCode& a) {
                state.recoveryCode = a.value;
                return E::none();
            },
            [&](const UpdateStage& a) {
                // Lets an effect change the stage, as it holds no State of its own; the refresh
                // then comes with it.
                state.stage = a.value;
                return refresh();
            },
            [&](const UpdateUpdatingRecoveryCode& a) {
                state.updatingRecoveryCode = a.value;
                return E::none();
            },
            [&](const CompleteOnboarding&) {
                // Writes the entered name, e-mail and code into the local record, but only for an
                // account that has no record in the cloud. It sends no action back, and a failure
                // is only logged.
                const OnboardingServices services = OnboardingServices::current();
                const QString email = state.emailAddress;
                const QString name = state.userName;
                const QString code = state.recoveryCode;
                return E::run([services, email, name, code](arch::Send<Action>) -> QCoro::Task<> {
                    try {
                        const FetchedUserInfo cloud = co_await services.firestore->userClient->fetchUserInfo();
                        // An account that has a record keeps it: this computer's copy may be the
                        // empty one of a first start, and the sync brings the record here.
                        if (cloud.status != FetchedUserInfo::Status::notFound)
                            co_return;
                        // Reached only when the cloud says notFound. An undecodable record ends
                        // the effect above, and a failed fetch goes to the catch, so neither leads
                        // to a write.
                        UserInfo local = co_await services.data.userDB.fetchUserInfo();
                        local.email = email;
                        local.nickname = name;
                        local.userName = name;
                        // An empty code in the state means none was made or entered here, and must
                        // not replace one the local record already holds.
                        if (!code.isEmpty())
                            local.recoveryCode = code;
                        local.hadChanges = true;
                        co_await services.data.userDB.updateUserInfo(local);
                    } catch (const std::exception& error) {
                        printLine(errorText(error));
                    }
                });
            },
            [&](const ContinueWithEmailButtonTapped&) {
                state.stage = OnboardingStage::emailSignIn;
                return refresh();
            },
            [&](const CopySecurityCodeButtonTapped&) {
                copySecret(state.recoveryCode);
                state.hasCopiedSecurityCode = true;
                return E::none();
            },
            [&](const ForgotPasswordButtonTapped&) {
                return E::send(UpdateStage{OnboardingStage::emailForgot}, animation());
            },
            [&](const HasAccountButtonTapped&) {
                state.stage = OnboardingStage::emailLogIn;
                return refresh();
            },
            [&](const NewAccountButtonTapped&) {
                state.stage = OnboardingStage::emailCreation;
                return refresh();
            },
            [&](const PrimaryButtonTapped&) { return primaryButtonTappedAction(state); },
            [&](const RequestCalendarAccess&) {
                auto calendar = arch::dependency<CalendarControlProvider>();
                auto clock = arch::dependency<arch::MainQueueProvider>();
                return E::run([calendar, clock](arch::Send<Action> send) -> QCoro::Task<> {
                    // An exception counts as a refusal. UpdateCalendarAccess is sent in both
                    // cases, since without it hasRequestedCalendar stays false and the permissions
                    // stage asks again at each press.
                    bool granted = false;
                    try {
                        granted = co_await calendar->requestAccess();
                    } catch (const std::exception& error) {
                        showOnboardingWarning(LocalizedText("Error requesting calendar access"),
                                              LocalizedText(errorText(error)), WarningType::error, clock);
                        granted = false;
                    }
                    send(UpdateCalendarAccess{granted}, animation());
                });
            },
            [&](const RequestNotificationPermission&) {
                auto notifications = arch::dependency<NotificationManagerProvider>();
                auto clock = arch::dependency<arch::MainQueueProvider>();
                return E::run([notifications, clock](arch::Send<Action> send) -> QCoro::Task<> {
                    // Where notifications are already allowed the user is not asked; the result is
                    // sent as if just granted, so the flow moves on to the calendar in the same
                    // way.
                    if (co_await notifications->checkNotificationAuthorization()) {
                        send(UpdateNotificationAllowances{true}, animation());
                        co_return;
                    }
                    // As with the calendar, an error is shown and then reported as not granted, so
                    // the stage can still be finished.
                    bool granted = false;
                    try {
                        granted = co_await notifications->center->requestAuthorization();
                    } catch (const std::exception& error) {
                        showOnboardingWarning(LocalizedText("Error requesting notification permissions"),
                                              LocalizedText(errorText(error)), WarningType::error, clock);
                        granted = false;
                    }
                    send(UpdateNotificationAllowances{granted}, animation());
                });
            },
            [&](const SecondaryButtonTapped&) {
                if (state.stage == OnboardingStage::recoveryCodeRequest) {
                    // Cancel: the account stays unusable here without its code, so
                    // it is signed out and another way in can be chosen.
                    state.stage = OnboardingStage::servicesSignIn;
                    // The typed code must not stay behind: CompleteOnboarding writes any non-empty
                    // code from the state into the record.
                    state.recoveryCode.clear();
                    state.updatingRecoveryCode = false;
                    state.isAuthenticating = false;
                    // The log-in that led here is over: its form shows again, not its loader.
                    state.authState.authenticationState = AuthenticationState::unauthenticated;
                    auto auth = arch::dependency<FirebaseAuthClientProvider>();
                    return E::run([auth](arch::Send<Action> send) -> QCoro::Task<> {
                        co_await auth->signOut();
                        // The stage has changed already, but the pet and the buttons follow only
                        // once the sign-out is done.
                        send(UpdateStageFields{});
                    });
                }
                // Where the button has nowhere to go the stage stays the same, and the refresh
                // just writes the same fields again.
                state.stage = previousStage(state.stage);
                return refresh(std::nullopt);
            },
            [&](const UpdatePrimaryButton&) {
                updatePrimaryButton(state);
                return E::none();
            },
            [&](const UpdateStageFields&) {
                // Stage and name are read when this action is handled, so a handler has to change
                // them before sending it. Concatenated, the pet's update goes out ahead of the
                // buttons'.
                const OnboardingStage stage = state.stage;
                const QString name = state.userName;
                return E::concatenate(
                    E::send(PetAction{OnboardingPetFeature::UpdateStageFields{stage, name}}, animation()),
                    E::send(UpdatePrimaryButton{}, animation()));
            },
        },
        action);
}
