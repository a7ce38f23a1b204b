#pragma once

#include <QDebug>
#include <QString>

// The fourteen screens of the first-run flow, in the order they come.
enum class OnboardingStage {
    welcome,
    servicesSignIn,
    emailSignIn,
    emailLogIn,
    emailCreation,
    emailForgot,
    recoveryCode,
    recoveryCodeRequest,
    name,
    petSelection,
    permissions,
    privacy,
    betaTesting,
    allSet,
};

inline constexpr OnboardingStage allOnboardingStages[] = {
    OnboardingStage::welcome,       OnboardingStage::servicesSignIn, OnboardingStage::emailSignIn,
    OnboardingStage::emailLogIn,    OnboardingStage::emailCreation,  OnboardingStage::emailForgot,
    OnboardingStage::recoveryCode,  OnboardingStage::recoveryCodeRequest, OnboardingStage::name,
    OnboardingStage::petSelection,  OnboardingStage::permissions,    OnboardingStage::privacy,
    OnboardingStage::betaTesting,   OnboardingStage::allSet,
};

inline QString onboardingStageName(OnboardingStage stage)
{
    static const char* const names[] = {"welcome",     "servicesSignIn",      "emailSignIn", "emailLogIn",
                                        "emailCreation", "emailForgot",       "recoveryCode", "recoveryCodeRequest",
                                        "name",        "petSelection",        "permissions", "privacy",
                                        "betaTesting", "allSet"};
    return QString::fromLatin1(names[int(stage)]);
}

inline QDebug operator<<(QDebug debug, OnboardingStage stage)
{
    return debug << onboardingStageName(stage);
}

// The permission card in front on the permissions screen.
enum class OnboardingCard { notifications, calendarAccess };

inline QDebug operator<<(QDebug debug, OnboardingCard card)
{
    return debug << (card == OnboardingCard::notifications ? "notifications" : "calendarAccess");
}

// How strong the typed password is.
enum class PasswordStrength { poor, medium, good, excellent };

inline QDebug operator<<(QDebug debug, PasswordStrength strength)
{
    static const char* const names[] = {"poor", "medium", "good", "excellent"};
    return debug << names[int(strength)];
}

// Poor unless the password has at least 5 characters, a decimal digit and an
// upper-case letter; then medium at exactly 5, good at 6 to 11, excellent from 12.
inline PasswordStrength ratePassword(const QString& password)
{
    bool digit = false;
    bool upper = false;
    for (const QChar c : password) {
        digit = digit || c.isDigit();
        upper = upper || c.isUpper();
    }
    const qsizetype length = password.size();
    if (length < 5 || !digit || !upper)
        return PasswordStrength::poor;
    if (length == 5)
        return PasswordStrength::medium;
    return length < 12 ? PasswordStrength::good : PasswordStrength::excellent;
}
