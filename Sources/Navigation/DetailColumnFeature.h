/*
 * Declares the state and actions behind the right-hand column. Values shared with the rest of the
 * app are held through SharedKey, while page states belong to this feature. Child actions travel
 * inside wrapper structs, which lets one variant carry them beside the column's own actions and
 * lets the reducer route them to the matching child state.
 */
#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "Models/SharedKeys.h"
#include "Planner/PlannerFeature.h"
#include "Projects/ProjectFeature/ProjectFeature.h"
#include "Settings/SettingsFeature.h"
#include "Today/TodayFeature.h"

#include <optional>
#include <variant>

// The right-hand column: the pages it can show (Today, planner, settings, an
// optional project page), the sidebar toggle and the badge update on appear.
struct DetailColumnFeature {
    struct State {
        // A shared value: a change made by another holder of the key shows up here too, which is
        // why DetailColumn observes it.
        arch::Shared<arch::IdentifiedArray<Project>> allProjects = SharedKey::allProjects();
        arch::Shared<Panel> selectedPage = SharedKey::selectedPage();
        TodayFeature::State todayState;
        // Not shared, and reduce never writes it; DetailColumn reads it to choose the toggle's
        // inset.
        bool isAppInFullScreen = false;
        PlannerFeature::State plannerState = PlannerFeature::State(std::nullopt, 60);
        // Holds at most one project's state and is empty until a project page needs it. Compare
        // its id with the wanted project before use, since it can remain after the page has
        // changed.
        std::optional<ProjectFeature::State> projectState;
        SettingsFeature::State settingsState;
        arch::Shared<bool> showSidebar = SharedKey::showSidebar();

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(allProjects, selectedPage, todayState, isAppInFullScreen, plannerState, projectState, settingsState,
                   showSidebar)
    };

    struct PlannerAction {
        PlannerFeature::Action action;
        bool operator==(const PlannerAction&) const = default;
    };
    struct ProjectAction {
        ProjectFeature::Action action;
        bool operator==(const ProjectAction&) const = default;
    };
    struct SettingsAction {
        SettingsFeature::Action action;
        bool operator==(const SettingsAction&) const = default;
    };
    struct TodayAction {
        TodayFeature::Action action;
        bool operator==(const TodayAction&) const = default;
    };
    // Starts a load by id; the result arrives later as UpdateProjectState.
    struct UpdateProject {
        QString projectID;
        bool operator==(const UpdateProject&) const = default;
        VEL_FIELDS(projectID)
    };
    // Carries a proposed state, which reduce may take whole, take only the project from, or
    // ignore.
    struct UpdateProjectState {
        ProjectFeature::State state;
        bool operator==(const UpdateProjectState&) const = default;
        VEL_FIELDS(state)
    };
    struct OnAppear {
        bool operator==(const OnAppear&) const = default;
    };
    struct ShowSidebarButtonTapped {
        bool operator==(const ShowSidebarButtonTapped&) const = default;
    };
    struct UpdateUserBadges {
        bool operator==(const UpdateUserBadges&) const = default;
    };
    // The visitor in reduce must accept each alternative listed here, so a new action needs a
    // handler there as well.
    VEL_ACTION(arch::BindingAction<State>, PlannerAction, ProjectAction, SettingsAction, TodayAction,
               UpdateProject, UpdateProjectState, OnAppear, ShowSidebarButtonTapped, UpdateUserBadges);

    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);
};
