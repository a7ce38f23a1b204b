/*
 * Shows the display options as a column of picker rows and keeps the choice as raw text in the
 * shared selection. A click runs the onSelect callback and then sends the action; the reducer
 * writes the shared value, and the store's observer calls refresh, which marks the matching row.
 * The click handler itself marks no row, so the marks follow the stored value.
 */
#include "Today/TodayDisplayOptionSelector.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"
#include "Components/Buttons/PickerButton.h"
#include "Style/Theme/Theme.h"

#include <QShowEvent>
#include <QVBoxLayout>

#include <iostream>

VEL_ACTION_MEMBERS(TodayDisplayOptionSelectorFeature)
bool TodayDisplayOptionSelectorFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(TodayDisplayOptionSelectorFeature::State)

arch::Effect<TodayDisplayOptionSelectorFeature::Action>
TodayDisplayOptionSelectorFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(arch::Overloaded{
                          [&](const DisplayOptionButtonTapped& a) {
                              // Stored as raw text, the form that refresh compares with.
                              state.selectedTodayDisplayOption.withLock(
                                  [&](QString& raw) { raw = TodayDisplayOptions::rawValue(a.option); });
                              return E::none();
                          },
                      },
                      action);
}

TodayDisplayOptionSelectorView::TodayDisplayOptionSelectorView(arch::Store<TodayDisplayOptionSelectorFeature> store,
                                                               std::function<void()> onSelect, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_onSelect(std::move(onSelect))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Rows are appended in the order of m_allCases. refresh pairs the two lists by index, so a
    // skipped or reordered row would put the mark on the wrong option.
    for (TodayDisplayOption option : m_allCases) {
        auto* row = new PickerButton(VelButtonStyle::primary, std::nullopt, Theme::customGray(), title(option),
                                     subtitle(option), std::nullopt, false, [this, option] {
                                         // Runs before the send, so the callback still finds the
                                         // earlier selection in the store; an empty callback is
                                         // skipped.
                                         if (m_onSelect)
                                             m_onSelect();
                                         m_store.send(TodayDisplayOptionSelectorFeature::DisplayOptionButtonTapped{option},
                                                      arch::Animation::spring(150));
                                     }, this);
        row->setAccessibleName(title(option));
        m_rows.append(row);
        layout->addWidget(row);
    }
    // Marks the stored choice at construction, without relying on the observer to report a value
    // that has not changed.
    refresh();
    // Observes just the selection's text; the handler ignores its argument because refresh reads
    // the value from the store.
    m_store.observe(this, [](const TodayDisplayOptionSelectorFeature::State& s) { return s.selectedTodayDisplayOption.value(); },
                    [this](const QString&) { refresh(); });
    setAccessibleName(tr("Display options"));
}

QString TodayDisplayOptionSelectorView::title(TodayDisplayOption option)
{
    return TodayDisplayOptions::title(option);
}

std::optional<QString> TodayDisplayOptionSelectorView::subtitle(TodayDisplayOption option)
{
    // The clock, time zone and locale come from the dependencies, so replacing those there also
    // changes the subtitles.
    const arch::CalendarValue calendar = arch::dependency<arch::CalendarProvider>();
    return TodayDisplayOptions::subtitle(option, arch::dependency<arch::DateProvider>()(), calendar.timeZone,
                                         calendar.locale);
}

void TodayDisplayOptionSelectorView::refresh()
{
    // A stored text that is no option's raw value leaves every row unselected.
    const QString raw = m_store.state().selectedTodayDisplayOption.value();
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(TodayDisplayOptions::rawValue(m_allCases[i]) == raw);
}
