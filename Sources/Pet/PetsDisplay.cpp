/*
 * Builds a sideways scrolling row of pet buttons drawn from the shared pet store. A click hands
 * the pet's name to the callback; the columns change nothing themselves and take up a new current
 * pet, ownership or clothes when the store reports a change. The hat and collar come from the
 * store and not from the pet, so the columns all try on the same ones.
 */
#include "Pet/PetsDisplay.h"

#include "Components/Base/OverlayScroll.h"
#include "Components/Base/RoundedBackground.h"
#include "Models/SharedKeys.h"
#include "Pet/PetPaint.h"
#include "Pet/PetEditorFeature.h"
#include "Style/Assets/Assets.h"
#include "Style/Theme/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {
constexpr double boxSide = 100;
constexpr double priceGap = 16;
} // namespace

PetColumn::PetColumn(QString pet, double coinSize, QWidget* parent)
    : ResizableButton(parent), m_pet(std::move(pet)), m_coinSize(coinSize), m_petStore(SharedKey::petStore())
{
    setFocusPolicy(Qt::StrongFocus);
    m_petStore.observe(this, [this](const PetStore&) {
        updateAccessibility();
        // "Unlocked" and the price can differ in size, so the layout has to ask for the size hint
        // again.
        updateGeometry();
        update();
    });
    updateAccessibility();
}

bool PetColumn::isCurrent() const { return m_petStore.value().currentPet == m_pet; }
bool PetColumn::isUnlocked() const { return m_petStore.value().ownedPets.value(m_pet, false); }

QStringList PetColumn::layers() const
{
    const PetStore store = m_petStore.value();
    // The pet's own name picks the picture, and an item without a picture for this pet is left
    // out, so a hat may show in one column and not in the next.
    QStringList out{m_pet + QStringLiteral("-still-facing-left")};
    for (const std::optional<QString>& item : {store.currentHat, store.currentCollar})
        if (item)
            if (const QString name = PetPaint::layerName(m_pet, *item); !name.isEmpty())
                out << name;
    return out;
}

QSize PetColumn::sizeHint() const
{
    const QSizeF price = PetPaint::priceSize(QStringLiteral("1,000"), isUnlocked(), m_coinSize);
    return QSize(qCeil(std::max(boxSide, price.width())), qCeil(boxSide + priceGap + price.height()));
}

bool PetColumn::hitButton(const QPoint& pos) const
{
    // In a column 120 wide the box spans 10 to 110 across and 0 to 100 down; a press on the price
    // below misses.
    return QRectF((width() - boxSide) / 2, 0, boxSide, boxSide).contains(pos);
}

void PetColumn::paintLabel(QPainter& painter, const QRectF& rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect.center().x() - boxSide / 2, rect.top(), boxSide, boxSide);
    RoundedBackground{isCurrent() ? std::optional<QColor>(Theme::customAccent()) : std::nullopt, Theme::customBorder(),
                      0.5, 12, false, false}
        .paint(painter, box);
    for (const QString& layer : layers())
        Assets::render(painter, layer, box.adjusted(10, 10, -10, -10));
    const QSizeF price = PetPaint::priceSize(QStringLiteral("1,000"), isUnlocked(), m_coinSize);
    PetPaint::paintPrice(painter, QRectF(rect.left(), box.bottom() + priceGap, rect.width(), price.height()),
                         QStringLiteral("1,000"), isUnlocked(), m_coinSize);
}

void PetColumn::updateAccessibility()
{
    const QString name = m_pet == QStringLiteral("cat") ? tr("Cat") : m_pet == QStringLiteral("dog") ? tr("Dog") : m_pet;
    setAccessibleName(QStringLiteral("%1, %2").arg(name, isUnlocked() ? tr("Unlocked") : tr("1,000 coins")));
    setAccessibleDescription(isCurrent() ? tr("Your pet") : QString());
}

PetsDisplay::PetsDisplay(QStringList petsList, double coinSize, std::function<void(const QString&)> petSelected,
                         QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus); // Tab goes to the pets
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 8);
    layout->setSpacing(24);
    for (const QString& pet : petsList) {
        auto* column = new PetColumn(pet, coinSize, row);
        // Each connection keeps its own copy of the callback and the name, since the constructor's
        // arguments are gone by the time of a click.
        connect(column, &QAbstractButton::clicked, this, [petSelected, pet] {
            if (petSelected)
                petSelected(pet);
        });
        layout->addWidget(column, 0, Qt::AlignVCenter);
        m_columns.append(column);
    }
    // Takes up spare width, which keeps the pets together at the left.
    layout->addStretch(1);
    setSeeThroughWidget(this, row);
    // Read after the columns are in the layout, as the hint comes from them. With no vertical
    // scroll bar, a lower area would cut off the prices.
    setMinimumHeight(row->sizeHint().height());
}
