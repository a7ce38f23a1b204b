#pragma once

#include "Arch/Action.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/Shared.h"
#include "Today/TodayDisplayOption.h"

#include <QWidget>

#include <functional>
#include <variant>

class PickerButton;

// Writes the Today list's display option.
struct TodayDisplayOptionSelectorFeature {
    struct State {
        arch::Shared<QString> selectedTodayDisplayOption = TodayDisplayOptions::selected();
        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(selectedTodayDisplayOption)
    };
    struct DisplayOptionButtonTapped {
        TodayDisplayOption option;
        bool operator==(const DisplayOptionButtonTapped&) const = default;
        VEL_FIELDS(option)
    };
    VEL_ACTION(DisplayOptionButtonTapped);

    static arch::Effect<Action> reduce(State& state, const Action& action);
};

// One picker row per option with its title, the date subtitle of Tomorrow and
// This Week, and the check mark on the stored choice.
class TodayDisplayOptionSelectorView : public QWidget {
    Q_OBJECT
public:
    TodayDisplayOptionSelectorView(arch::Store<TodayDisplayOptionSelectorFeature> store, std::function<void()> onSelect,
                                   QWidget* parent = nullptr);

    static QString title(TodayDisplayOption option);
    // From the current time, calendar and locale.
    static std::optional<QString> subtitle(TodayDisplayOption option);

    QList<PickerButton*> rows() const { return m_rows; }

private:
    void refresh();

    QList<TodayDisplayOption> m_allCases = TodayDisplayOptions::allCases();
    arch::Store<TodayDisplayOptionSelectorFeature> m_store;
    std::function<void()> m_onSelect;
    QList<PickerButton*> m_rows;
};
