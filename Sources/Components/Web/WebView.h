#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class QPushButton;

// Shows a web page by handing it to the user's browser: no page is embedded.
// Only http(s) addresses under the product site are opened.
class WebView : public QWidget {
    Q_OBJECT
public:
    explicit WebView(const QString& url, QWidget* parent = nullptr);

    // The address opened, or an empty URL when it was refused.
    QUrl url() const { return m_url; }
    bool opened() const { return m_opened; }

    // "https://velbin.app" unless the "productSite" setting says otherwise.
    static QUrl productSite();
    static bool isAllowed(const QUrl& url);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void open();
    QUrl m_url;
    // Taken from the scope the view is made in; opening happens later, from the event loop.
    std::function<bool(const QUrl&)> m_openURL;
    bool m_opened = false;
    QPushButton* m_button = nullptr;
};
