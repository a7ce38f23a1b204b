#pragma once

#include "Arch/Shared.h"
#include "Arch/Store.h"
#include "Settings/GeneralSettings/GeneralSettingsFeature.h"

#include <QWidget>

class QCheckBox;
namespace settings { class CardButton; }

// The General page: the day-summary and pet switches and the reset of the
// starter guide.
class GeneralSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsView(arch::Store<GeneralSettingsFeature> store, QWidget* parent = nullptr);

    QCheckBox* daySummaryToggle() const { return m_daySummary; }
    QCheckBox* petToggle() const { return m_pet; }
    settings::CardButton* resetButton() const { return m_reset; }

private:
    arch::Store<GeneralSettingsFeature> m_store;
    arch::Shared<bool> m_showTutorial;
    QCheckBox* m_daySummary;
    QCheckBox* m_pet;
    settings::CardButton* m_reset;
};
