#include "Navigation/AppFeature/AppFeature.h"

AppFeature::E AppFeature::sidebarAction(State& state, const SidebarFeature::Action& action)
{
    return std::visit(
        arch::Overloaded{
            [&](const SidebarFeature::CreateAreaButtonAction&) { return E::none(); },
            [&](const SidebarFeature::CreateProjectButtonAction&) { return E::none(); },
            [&](const SidebarFeature::HoveredSidebarPeek& a) {
                // The peek opens through the left-border hover only.
                if (!a.isHovering)
                    state.showSidebarPeek = false;
                return E::none();
            },
            [&](const SidebarFeature::SidebarResized& a) {
                if (!state.previousSidebarWidth)
                    state.previousSidebarWidth = state.sidebarWidth;
                const float width = state.previousSidebarWidth.value_or(kMinimumSidebarWidth) + a.xTranslation;
                if (width > kMinimumSidebarWidth && width < kMaximumSidebarWidth)
                    state.sidebarWidth = width;
                return E::none();
            },
            [&](const SidebarFeature::PerformSidebarResize&) { return E::send(PerformSidebarResize{}); },
            [&](const SidebarFeature::SettingsButtonTapped&) {
                state.selectedPage.withLock([](Panel& page) { page = Panel::profile(); });
                return E::none();
            },
        },
        action);
}
