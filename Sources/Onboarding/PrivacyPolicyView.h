#pragma once

#include <QLabel>
#include <QWidget>

#include <functional>

class WebView;

// The close mark of the privacy-policy sheet: a symbol, not a button (no hover
// or pressed look); a click on it, or Space or Return while it has the focus,
// closes the sheet.
class PrivacyPolicyCloseMark : public QLabel {
    Q_OBJECT
public:
    explicit PrivacyPolicyCloseMark(QWidget* parent = nullptr);

signals:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The full privacy policy: the close row, a divider and the policy page of the
// product site ("/privacy"). `dismiss` closes whatever shows it.
class PrivacyPolicyView : public QWidget {
    Q_OBJECT
public:
    explicit PrivacyPolicyView(std::function<void()> dismiss, QWidget* parent = nullptr);

    PrivacyPolicyCloseMark* closeMark() const { return m_close; }
    WebView* webView() const { return m_web; }

    static QUrl pageURL();

private:
    std::function<void()> m_dismiss;
    PrivacyPolicyCloseMark* m_close;
    WebView* m_web;
};
