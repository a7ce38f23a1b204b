/*
 * Draws a tappable tile and keeps its look and accessible text in step with the shared pet store.
 * The pet and the selection are pushed in through the setters, while ownership is read from the
 * store at each use and not cached here. A store change refreshes the text and repaints; a tap
 * only runs the given callback and changes nothing in the tile itself.
 */
#include "Pet/PetItemView.h"

#include "Components/Base/RoundedBackground.h"
#include "Models/SharedKeys.h"
#include "Pet/PetPaint.h"
#include "Style/Assets/Assets.h"
#include "Style/Theme/Theme.h"

#include <QLocale>
#include <QPainter>

PetItemView::PetItemView(PetItem item, QString currentPet, bool isSelected, double viewSize, double itemPreviewSize,
                         double coinSize, std::function<void()> onTap, QWidget* parent)
    : ResizableButton(parent), m_coinSize(coinSize), m_currentPet(std::move(currentPet)), m_item(std::move(item)),
      m_itemPreviewSize(itemPreviewSize), m_isSelected(isSelected), m_petStore(SharedKey::petStore()),
      m_viewSize(viewSize)
{
    setFocusPolicy(Qt::StrongFocus);
    // The callback moves into the connection; with an empty one a tap does nothing.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    m_petStore.observe(this, [this](const PetStore&) {
        updateAccessibility();
        update();
    });
    updateAccessibility();
}

void PetItemView::setCurrentPet(const QString& currentPet)
{
    if (currentPet == m_currentPet)
        return;
    m_currentPet = currentPet;
    update();
}

void PetItemView::setSelected(bool isSelected)
{
    if (isSelected == m_isSelected)
        return;
    m_isSelected = isSelected;
    updateAccessibility();
    update();
}

bool PetItemView::isUnlocked() const
{
    // Tested before the type, so the None item of either row is unlocked without an entry in the
    // store. An id missing from the maps below counts as not owned.
    if (m_item.id == QStringLiteral("none"))
        return true;
    const PetStore store = m_petStore.value();
    if (m_item.type == QStringLiteral("hat"))
        return store.ownedHats.value(m_item.id, false);
    if (m_item.type == QStringLiteral("collar"))
        return store.ownedCollars.value(m_item.id, false);
    return false;
}

QSize PetItemView::sizeHint() const
{
    // With a view size of 60 and a price 40 wide and 18 high this gives 60 by 82: the greater
    // width, and both heights plus the gap of 4 that paintLabel leaves.
    const QSizeF price = PetPaint::priceSize(QLocale().toString(m_item.price), isUnlocked(), m_coinSize);
    return QSize(qCeil(std::max(m_viewSize, price.width())), qCeil(m_viewSize + 4 + price.height()));
}

void PetItemView::paintLabel(QPainter& painter, const QRectF& rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect.center().x() - m_viewSize / 2, rect.top(), m_viewSize, m_viewSize);
    RoundedBackground{m_isSelected ? std::optional<QColor>(Theme::customAccent()) : std::nullopt, Theme::customBorder(),
                      0.5, 12, false, false}
        .paint(painter, box);
    const QRectF preview(box.center().x() - m_itemPreviewSize / 2, box.center().y() - m_itemPreviewSize / 2,
                         m_itemPreviewSize, m_itemPreviewSize);
    painter.save();
    // Fades only the pet of an unselected tile; the restore below brings the opacity back before
    // the item is drawn over it.
    painter.setOpacity(painter.opacity() * (m_isSelected ? 1.0 : 0.25));
    Assets::render(painter, m_currentPet + QStringLiteral("-still-facing-left"), preview);
    painter.restore();
    if (const QString layer = PetPaint::layerName(m_currentPet, m_item.id); !layer.isEmpty())
        Assets::render(painter, layer, preview);
    const QSizeF price = PetPaint::priceSize(QLocale().toString(m_item.price), isUnlocked(), m_coinSize);
    PetPaint::paintPrice(painter, QRectF(rect.left(), box.bottom() + 4, rect.width(), price.height()),
                         QLocale().toString(m_item.price), isUnlocked(), m_coinSize);
}

void PetItemView::updateAccessibility()
{
    const QString state = isUnlocked() ? tr("Unlocked") : tr("%n coins", nullptr, static_cast<int>(m_item.price));
    // Both values go in with one arg call, so a "%2" inside an item's name is not replaced by the
    // state.
    setAccessibleName(QStringLiteral("%1, %2").arg(m_item.name, state));
    setAccessibleDescription(m_isSelected ? tr("Worn") : QString());
    setToolTip(m_item.name);
}
