/*
 * Applies the sidebar's actions that reach beyond the sidebar: closing the peek, changing the
 * column width, and opening the profile page. Most of the listed actions yield no effect here. A
 * resize runs in two steps: SidebarResized moves the width during the drag, then
 * PerformSidebarResize is passed on to the root, which fixes the new base width and saves it.
 */
#include "Navigation/AppFeature/AppFeature.h"

AppFeature::E AppFeature::sidebarAction(State& state, const SidebarFeature::Action& action)
{
    return std::visit(
        arch::Overloaded{
            [&](const SidebarFeature::AddProjectButtonTapped&) { return E::none(); },
            [&](const SidebarFeature::AddProjectButtonHovered&) { return E::none(); },
            [&](const SidebarFeature::AreaEditorAction&) { return E::none(); },
            [&](const arch::BindingAction<SidebarFeature::State>&) { return E::none(); },
            [&](const SidebarFeature::CreateAreaButtonAction&) { return E::none(); },
            [&](const SidebarFeature::CreateProjectButtonAction&) { return E::none(); },
            [&](const SidebarFeature::ResizeHandleHovered&) { return E::none(); },
            [&](const SidebarFeature::UpdateAreaEditorStateValue&) { return E::none(); },
            [&](const SidebarFeature::UpdateAreaEditorVisibility&) { return E::none(); },
            [&](const SidebarFeature::UpdateProjectEditorStateValue&) { return E::none(); },
            [&](const SidebarFeature::UpdateProjectEditorVisibility&) { return E::none(); },
            [&](const SidebarFeature::BackgroundTapped&) { return E::none(); },
            [&](const SidebarFeature::NewFeaturesCloseButtonTapped&) { return E::none(); },
            [&](const SidebarFeature::OnAppear&) { return E::none(); },
            [&](const SidebarFeature::ShowSidebarButtonTapped&) { return E::none(); },
            [&](const SidebarFeature::HoveredSidebarPeek& a) {
                // The peek opens through the left-border hover only.
                if (!a.isHovering)
                    state.showSidebarPeek = false;
                return E::none();
            },
            [&](const SidebarFeature::SidebarResized& a) {
                // The base is taken once and then kept, so each translation is added to the same
                // width and not to one already moved by an earlier step.
                if (!state.previousSidebarWidth)
                    state.previousSidebarWidth = state.sidebarWidth;
                const float width = state.previousSidebarWidth.value_or(kMinimumSidebarWidth) + a.xTranslation;
                // Both limits are exclusive. From a base of 180, a translation of 50 gives 230 and
                // is taken; -20 gives 160 and 130 gives 310, and both are dropped, leaving the
                // last accepted width.
                if (width > kMinimumSidebarWidth && width < kMaximumSidebarWidth)
                    state.sidebarWidth = width;
                return E::none();
            },
            [&](const SidebarFeature::PerformSidebarResize&) { return E::send(PerformSidebarResize{}); },
            [&](const SidebarFeature::SettingsButtonTapped&) {
                // selectedPage is shared state, so it is changed under its lock, not by plain
                // assignment.
                state.selectedPage.withLock([](Panel& page) { page = Panel::profile(); });
                return E::none();
            },
        },
        action);
}
