/*
 * Paints a list's symbol, faint and centred, in a widget that stretches in width but keeps its
 * height.
 */
#include "Projects/ProjectFeature/ProjectEmptyStateView.h"

#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"

#include <QPainter>

namespace {
constexpr int kImageWidth = 80;
constexpr int kPadding = 80;
} // namespace

ProjectEmptyStateView::ProjectEmptyStateView(const QString& icon, QWidget* parent) : QWidget(parent), m_icon(icon)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(tr("Empty list"));
}

QRectF ProjectEmptyStateView::imageRect() const
{
    // Only the horizontal place depends on the widget: at a width of 400, x is (400 - 80) / 2 =
    // 160 while y stays 80.
    return QRectF((width() - kImageWidth) / 2.0, kPadding, kImageWidth, kImageWidth);
}

// The height is 80 + 2 * 80 = 240, which the fixed vertical policy holds.
QSize ProjectEmptyStateView::sizeHint() const { return QSize(kImageWidth, kImageWidth + 2 * kPadding); }

void ProjectEmptyStateView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.25);
    SymbolIcons::paint(painter, imageRect(), m_icon, Theme::customLightGray(), kImageWidth);
}
