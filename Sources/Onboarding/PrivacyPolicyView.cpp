/*
 * Shows the privacy page in an embedded web view under a row with a close mark and a divider. The
 * mark turns a left click or a key press into one signal, which the view answers by running the
 * callback given at construction; the view does not close itself.
 */
#include "Onboarding/PrivacyPolicyView.h"

#include "Components/Base/Divider.h"
#include "Components/Web/WebView.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

PrivacyPolicyCloseMark::PrivacyPolicyCloseMark(QWidget* parent) : QLabel(parent)
{
    setPixmap(SymbolIcons::pixmap(QStringLiteral("xmark"), Theme::customGray(), 14, devicePixelRatioF()));
    setAccessibleName(tr("Close"));
    // Tab can reach the mark, while a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void PrivacyPolicyCloseMark::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the mark's bounds does not activate it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated();
}

void PrivacyPolicyCloseMark::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit activated();
        return;
    }
    // Other keys keep the label's default handling.
    QLabel::keyPressEvent(event);
}

QUrl PrivacyPolicyView::pageURL()
{
    QUrl site = WebView::productSite();
    site.setPath(QStringLiteral("/privacy"));
    return site;
}

PrivacyPolicyView::PrivacyPolicyView(std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), m_dismiss(std::move(dismiss))
{
    setAccessibleName(tr("Privacy Policy"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* closeRow = new QHBoxLayout;
    closeRow->setContentsMargins(16, 16, 16, 16);
    closeRow->addStretch(1);
    m_close = new PrivacyPolicyCloseMark(this);
    connect(m_close, &PrivacyPolicyCloseMark::activated, this, [this] {
        // Calling an empty std::function would throw, so without a callback the mark does nothing.
        if (m_dismiss)
            m_dismiss();
    });
    closeRow->addWidget(m_close);
    layout->addLayout(closeRow);

    layout->addWidget(new Divider(Qt::Horizontal, 1.0, this));

    m_web = new WebView(pageURL().toString(), this);
    // The stretch factor gives the page the height left over by the close row and divider.
    layout->addWidget(m_web, 1);
}
