/*
 * Lets the root react to what happens in the detail column. Of the column's actions, those of the
 * settings' profile page cause root work, a fresh read of the sign-in state; the rest yield no
 * effect. The handler leaves the root state alone: changes come later, through the actions that
 * the recheck sends.
 */
#include "Navigation/AppFeature/AppFeature.h"

AppFeature::E AppFeature::detailColumnAction(State&, const DetailColumnFeature::Action& action)
{
    using D = DetailColumnFeature;
    // Neither visit has a catch-all, so a new action in the column or in settings does not compile
    // until someone decides here whether the root must act on it.
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<D::State>&) { return E::none(); },
            [&](const D::PlannerAction&) { return E::none(); },
            [&](const D::ProjectAction&) { return E::none(); },
            [&](const D::SettingsAction& a) {
                // Any action of the profile page (a sign-out, a deletion, an
                // edit) re-reads the sign-in state, so a signed-out account
                // goes back to onboarding.
                return std::visit(arch::Overloaded{
                                      [&](const SettingsFeature::AppearanceAction&) { return E::none(); },
                                      [&](const SettingsFeature::GeneralSettingsAction&) { return E::none(); },
                                      [&](const SettingsFeature::ProfileAction&) { return authStateRecheck(true); },
                                  },
                                  a.action);
            },
            [&](const D::TodayAction&) { return E::none(); },
            [&](const D::UpdateProject&) { return E::none(); },
            [&](const D::UpdateProjectState&) { return E::none(); },
            [&](const D::OnAppear&) { return E::none(); },
            [&](const D::ShowSidebarButtonTapped&) { return E::none(); },
            [&](const D::UpdateUserBadges&) { return E::none(); },
        },
        action);
}
