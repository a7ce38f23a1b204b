#pragma once

#include "Navigation/AppFeature/AppFeature.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <vector>

class QStackedLayout;
class DetailColumn;
class Sidebar;
class LoaderView;
class QLabel;
class QPushButton;
class OnboardingView;

// The content of a main window: the loader until the sign-in state is known,
// then onboarding, or the sidebar beside the detail column with the floating
// peek and the hover strip while the sidebar is hidden.
class ContentView : public QWidget {
    Q_OBJECT
public:
    enum class Content { loader, accountUnavailable, onboarding, twoColumns };
    // Takes an opened URL when it is the one its pending request waits for.
    using UrlHandler = std::function<bool(const QUrl&)>;

    static constexpr int hoverStripWidth = 24;

    explicit ContentView(arch::Store<AppFeature> store, QWidget* parent = nullptr);

    static Content contentFor(const AppFeature::State& state);
    Content content() const { return m_content; }
    const arch::Store<AppFeature>& store() const { return m_store; }

    // Opens the settings window (the sidebar's settings button).
    void setOpenSettings(std::function<void()> openSettings) { m_openSettings = std::move(openSettings); }

    // Handlers of opened URLs, asked in order; the first that takes a URL ends
    // the search. A URL none takes is logged and dropped.
    void addUrlHandler(UrlHandler handler) { m_urlHandlers.push_back(std::move(handler)); }
    bool openUrl(const QUrl& url);

    Sidebar* dockedSidebar() const { return m_dockedSidebar; }
    Sidebar* peekSidebar() const { return m_peekSidebar; }
    QWidget* peek() const { return m_peek; }
    QWidget* hoverStrip() const { return m_hoverStrip; }
    DetailColumn* detailColumn() const { return m_detailColumn; }
    OnboardingView* onboardingView() const { return m_onboarding; }
    LoaderView* loader() const { return m_loader; }
    // The page shown while the account cannot be read: why, and a retry.
    QWidget* accountUnavailablePage() const { return m_unavailable; }
    QLabel* accountUnavailableReason() const { return m_unavailableReason; }
    QPushButton* retryReadingAccountButton() const { return m_retryReading; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void showContent(Content content);
    QWidget* makeTwoColumns();
    QWidget* makeAccountUnavailable();
    void placeColumns();

    arch::Store<AppFeature> m_store;
    Content m_content = Content::loader;
    QStackedLayout* m_stack = nullptr;
    LoaderView* m_loader = nullptr;
    QWidget* m_unavailable = nullptr;
    QLabel* m_unavailableReason = nullptr;
    QPushButton* m_retryReading = nullptr;
    OnboardingView* m_onboarding = nullptr;
    QWidget* m_twoColumns = nullptr;
    Sidebar* m_dockedSidebar = nullptr;
    QWidget* m_divider = nullptr;
    DetailColumn* m_detailColumn = nullptr;
    QWidget* m_peek = nullptr;
    Sidebar* m_peekSidebar = nullptr;
    QWidget* m_hoverStrip = nullptr;
    QWidget* m_watchedWindow = nullptr;
    bool m_wasFullScreen = false;
    std::function<void()> m_openSettings;
    std::vector<UrlHandler> m_urlHandlers;
};
