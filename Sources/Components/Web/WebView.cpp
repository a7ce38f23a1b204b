/*
 * Checks an address once on construction and hands an accepted one to the system's opener when the
 * view is shown. A refused address leaves the URL empty, so there is no button and open() does
 * nothing.
 */
#include "Components/Web/WebView.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"
#include "Platform/Log/Log.h"
#include "Platform/Settings/TypedSettings.h"

#include <QPushButton>
#include <QVBoxLayout>

VELBIN_LOG_CATEGORY(lcWebView, "webview")

QUrl WebView::productSite()
{
    // Through the typed settings: QSettings' own reader of the same file would
    // build whatever type the file names.
    const QString configured =
        TypedSettings::instance().value(QStringLiteral("productSite")).value_or(QVariant()).toString();
    return QUrl(configured.isEmpty() ? QStringLiteral("https://velbin.app") : configured);
}

bool WebView::isAllowed(const QUrl& url)
{
    if (!url.isValid() || url.isRelative() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return false;
    const QUrl site = productSite();
    const QString host = url.host().toLower();
    const QString siteHost = site.host().toLower();
    // The dot belongs to the suffix: for the site "velbin.app", "docs.velbin.app" passes and
    // "myvelbin.app" does not.
    return !siteHost.isEmpty() && (host == siteHost || host.endsWith(QLatin1Char('.') + siteHost));
}

WebView::WebView(const QString& url, QWidget* parent)
    : QWidget(parent), m_openURL(arch::dependency<arch::OpenURLProvider>())
{
    const QUrl parsed = QUrl(url, QUrl::StrictMode);
    if (isAllowed(parsed))
        m_url = parsed;
    else if (!url.isEmpty())
        qCWarning(lcWebView) << "Refused to open" << parsed.toDisplayString(QUrl::RemoveUserInfo);
    auto* layout = new QVBoxLayout(this);
    if (!m_url.isEmpty()) {
        m_button = new QPushButton(tr("Open in Browser"), this);
        layout->addWidget(m_button, 0, Qt::AlignCenter);
        connect(m_button, &QPushButton::clicked, this, [this] {
            // Clears the flag that would make open() return early, so the page can be opened
            // again.
            m_opened = false;
            open();
        });
    }
}

void WebView::showEvent(QShowEvent*)
{
    if (!m_opened)
        open();
}

void WebView::open()
{
    if (m_url.isEmpty() || m_opened)
        return;
    // A failed attempt leaves the flag false, so the next show tries again.
    m_opened = m_openURL(m_url);
}
