/*
 * Draws the clickable card of the current pet and opens the pet store in a sheet. Changes of the
 * shared pet store arrive through an observer and go to render, which refreshes the pet, its name
 * and the coins; nothing here writes to that record. Enter and leave events go through
 * setHovering, which runs one animation whose value caps the width of the details. A click and the
 * keyboard both end in openPetEditor, which keeps at most one sheet and gives it a newly built
 * store.
 */
#include "Pet/PetCardView.h"

#include "Components/Base/RoundedBackground.h"
#include "Components/Base/SheetSize.h"
#include "Models/SharedKeys.h"
#include "Pet/PetEditorView.h"
#include "Pet/PetView.h"
#include "Pet/ThemedLabel.h"
#include "Style/Assets/Assets.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"

#include <QDialog>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// Strip left empty beside the card. The layout margin and the painted rectangle both use it, so
// the two stay in line.
constexpr int leadingPadding = 28;
} // namespace

// Members are initialised in the order the class declares them, and both labels take m_details as
// their parent, so it must stay declared before them.
PetCardView::PetCardView(QWidget* parent, arch::DependencyModifier storeDependencies)
    : QWidget(parent), m_petStore(SharedKey::petStore()), m_storeDependencies(std::move(storeDependencies)),
      m_pet(new PetView(QStringLiteral("dog"), std::nullopt, std::nullopt, this)), m_details(new QWidget(this)),
      m_name(new ThemedLabel(QString(), &Theme::neutral, m_details)),
      m_balance(new ThemedLabel(QString(), &Theme::neutral, m_details)), m_reveal(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("Pet Store"));
    setAccessibleDescription(tr("Opens the pet store"));

    // The user types this name; as plain text, angle brackets in it show as typed instead of being
    // read as rich text.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(customFont(TextStyle::Body, QFont::Medium));
    m_name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_balance->setTextFormat(Qt::PlainText);
    m_balance->setFont(customFont(TextStyle::Headline));
    auto* coin = new QLabel(m_details);
    coin->setPixmap(Assets::pixmap(QStringLiteral("vel-coin"), QSize(16, 16), devicePixelRatioF()));

    auto* detailsLayout = new QVBoxLayout(m_details);
    detailsLayout->setContentsMargins(16, 0, 0, 0);
    detailsLayout->setSpacing(0);
    detailsLayout->addWidget(m_name, 0, Qt::AlignRight);
    auto* balanceRow = new QHBoxLayout;
    balanceRow->setSpacing(4);
    balanceRow->addStretch(1);
    balanceRow->addWidget(m_balance);
    balanceRow->addWidget(coin);
    detailsLayout->addLayout(balanceRow);

    m_pet->setFixedSize(60, 60);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(leadingPadding, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_details, 0, Qt::AlignVCenter);
    row->addWidget(m_pet, 0, Qt::AlignVCenter);

    // The name and balance slide in from the pet: the pet store spring (0.15 s).
    m_details->setMaximumWidth(0);
    // Hidden, the details also drop out of the row's layout together with the spacing beside them.
    m_details->setVisible(false);
    m_reveal->setDuration(150);
    m_reveal->setEasingCurve(QEasingCurve(QEasingCurve::OutBack));
    connect(m_reveal, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // OutBack runs past its end value. Closing, it dips below 0, and a width limit must not be
        // negative; opening, 1.05 of an 80-wide hint gives a cap of 84.
        m_details->setMaximumWidth(std::max(0, qRound(value.toDouble() * m_details->sizeHint().width())));
    });
    // The details stay visible while they slide shut and are hidden only at the end; the check
    // keeps them after an opening run.
    connect(m_reveal, &QVariantAnimation::finished, this, [this] {
        if (!m_isHovering)
            m_details->setVisible(false);
    });

    m_petStore.observe(this, [this](const PetStore& store) { render(store); });
    render(m_petStore.value());
}

void PetCardView::render(const PetStore& store)
{
    m_pet->setPet(store.currentPet, store.currentHat, store.currentCollar);
    m_name->setText(store.ownedPetsNames.value(store.currentPet));
    m_balance->setText(QString::number(store.userCoins));
    m_balance->setAccessibleName(tr("%1 coins").arg(store.userCoins));
    // A new name or balance may be wider than the cap the last reveal left, so the cap is lifted
    // while the details show.
    if (m_isHovering)
        m_details->setMaximumWidth(QWIDGETSIZE_MAX);
}

void PetCardView::setHovering(bool hovering)
{
    if (hovering == m_isHovering)
        return;
    // Set before the animation is touched, because the finished handler reads it to decide whether
    // to hide.
    m_isHovering = hovering;
    m_reveal->stop();
    if (hovering)
        m_details->setVisible(true);
    // Starts from the width reached so far, so a reversal halfway does not jump: a cap of 40 on a
    // hint of 80 gives 0.5. The limit of 1.0 covers the cap that render lifted, and an empty hint
    // gives 0 instead of a division by zero.
    const double now = m_details->sizeHint().width() > 0
                           ? std::min(1.0, m_details->maximumWidth() / double(m_details->sizeHint().width()))
                           : 0.0;
    m_reveal->setStartValue(now);
    m_reveal->setEndValue(hovering ? 1.0 : 0.0);
    m_reveal->start();
}

PetEditorView* PetCardView::petEditor() const
{
    return m_sheet ? m_sheet->findChild<PetEditorView*>() : nullptr;
}

void PetCardView::openPetEditor()
{
    // The pointer clears itself when the closed sheet is deleted, which lets the next click open a
    // new one.
    if (m_sheet)
        return;
    auto* sheet = new QDialog(window(), Qt::Sheet);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(tr("Pet Store"));
    sheet->setMinimumWidth(600);
    resizeSheetWithin(sheet, QSize(640, 720));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // Each opening starts the feature afresh.
    arch::Store<PetEditorFeature> store(PetEditorFeature::State(), PetEditorFeature::body(), m_storeDependencies);
    layout->addWidget(new PetEditorView(store, [sheet] { sheet->close(); }, sheet));
    m_sheet = sheet;
    // Returns at once, leaving the sheet modal to its window.
    sheet->open();
}

void PetCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the details hidden and the row at its preferred width of 88, this leaves a card 60
    // wide, the size of the pet.
    const QRectF card = QRectF(rect()).adjusted(leadingPadding, 0, 0, 0);
    RoundedBackground{Theme::customBackground(), Theme::customBorder(), 0.5, 12, false, false}.paint(painter, card);
}

void PetCardView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void PetCardView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void PetCardView::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off and released outside opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openPetEditor();
    QWidget::mouseReleaseEvent(event);
}

void PetCardView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openPetEditor();
        // Leaves the event accepted, so the key does not travel on to the parent; other keys go to
        // the base class.
        return;
    }
    QWidget::keyPressEvent(event);
}
