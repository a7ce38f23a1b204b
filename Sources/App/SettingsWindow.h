#pragma once

#include "Settings/SettingsView.h"

#include <QWidget>

class WarningBanner;

// The settings window: a fixed 800 by 500 window on the root store scoped to
// the detail column's settings, so there is one settings state.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 800;
    static constexpr int fixedHeight = 500;

    explicit SettingsWindow(arch::Store<SettingsFeature> store, QWidget* parent = nullptr);
    SettingsView* settingsView() const { return m_view; }
    WarningBanner* warningBanner() const { return m_warning; }

private:
    SettingsView* m_view;
    WarningBanner* m_warning;
};
