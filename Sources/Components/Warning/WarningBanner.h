#pragma once

#include "Arch/Shared.h"
#include "Models/Warning.h"

#include <QWidget>

#include <optional>

class QLabel;

// The shared warning, drawn over the top of its host window while the key
// holds one, and the lasting warning while it does not. Every window that can be used carries a banner; the warning is
// shown only in the window the user is working in (the active one, else the
// one used last), so that one warning never reads as two.
class WarningBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int topInset = 12;
    static constexpr int sideInset = 24;
    static constexpr int maximumWidth = 480;

    // A child of `host`, placed over its content and kept there as it resizes.
    explicit WarningBanner(QWidget* host);
    ~WarningBanner() override;

    // The warning this banner shows, none while it is hidden.
    const std::optional<Warning>& shownWarning() const { return m_shown; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* descriptionLabel() const { return m_description; }
    // The colour of the warning's kind: its symbol and border.
    static QColor colorOf(WarningType type);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static void refreshAll();
    // The banner whose window the user works in, among those that can show.
    static WarningBanner* chosen();
    void refresh();
    void render();
    void place();

    arch::Shared<std::optional<Warning>> m_key;
    arch::Shared<std::optional<Warning>> m_lasting;
    std::optional<Warning> m_shown;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_description;
};
