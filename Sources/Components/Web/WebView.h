#pragma once

#include <QUrl>
#include <QWidget>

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
    bool m_opened = false;
    QPushButton* m_button = nullptr;
};
