#pragma once

#include "Arch/Clock.h"
#include "Models/Warning.h"

#include <memory>
#include <optional>

// The flow's warnings. One failure often raises two in a row (the account
// layer's own, then the flow's): a warning that arrives while another is still
// shown is merged into it rather than replacing it unseen.
Warning mergedWarning(const std::optional<Warning>& shown, const Warning& next);

// A new attempt of the user's (a press that asks again): a warning still shown
// from an earlier attempt is replaced by the next one, not merged with it.
void beginOnboardingAttempt();

// Shows the warning merged with the one on screen (see above) when both come
// from the same attempt, for the banner's usual lifetime on `clock`.
void showOnboardingWarning(const LocalizedText& title, const std::optional<LocalizedText>& description,
                           WarningType type, std::shared_ptr<arch::Clock> clock);
