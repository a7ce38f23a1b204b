/*
 * Builds the content of the pet store sheet and keeps it in step with the feature's store. Taps
 * and typing only send actions; the widgets change when observers of the store or of the shared
 * record call render, which copies the current values into them. The coins alert has an observer
 * of its own on one flag, and closing the box sends that flag back as false. The constructor
 * builds the widgets first, then adds the observers, and sends OnAppear last.
 */
#include "Pet/PetEditorView.h"

#include "Components/Base/ClearField.h"
#include "Components/Base/Divider.h"
#include "Components/Base/OverlayScroll.h"
#include "Components/Base/RoundedBackground.h"
#include "Components/Editor/EditorButton.h"
#include "Pet/PetItemView.h"
#include "Pet/PetsDisplay.h"
#include "Pet/ThemedLabel.h"
#include "Style/Assets/Assets.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using F = PetEditorFeature;
// Goes along with the pet, collar and hat choices; typing and closing the alert are sent without
// it.
const arch::Animation petStoreSpring = arch::Animation::spring(150);

// The name field on its rounded surface.
class NameFieldFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        RoundedBackground{std::nullopt, Theme::customBorder(), 0.5, 12, false, false}.paint(painter, QRectF(rect()));
    }
};

QLabel* label(const QString& text, TextStyle style, QColor (*color)(), QWidget* parent)
{
    auto* out = new ThemedLabel(text, color, parent);
    out->setFont(customFont(style));
    return out;
}

QString alertMessage()
{
    // translate returns the key itself when no translation is found, so a result equal to the key
    // means the English text has to stand in.
    const QString key = QStringLiteral("noCoinsAlertMessage");
    const QString text = QCoreApplication::translate("PetEditorView", "noCoinsAlertMessage");
    return text == key ? QStringLiteral("You don't have enough coins for this yet. Finish your tasks to earn more!")
                       : text;
}

// Tells whether a tile is the chosen one. A record that never had a choice holds an empty optional
// and one that was cleared holds "none"; both mark the None tile. For any other id an empty
// optional compares unequal, so nothing else is marked.
bool marks(const std::optional<QString>& current, const QString& id)
{
    if (id == QStringLiteral("none"))
        return !current || *current == QStringLiteral("none");
    return current == id;
}

} // namespace

PetItem PetEditorView::noneItem(const QString& type)
{
    // The id must stay "none": wear takes it as taking the accessory off without payment, and
    // marks looks for it.
    return PetItem{QStringLiteral("none"), tr("None"), true, 0, type};
}

PetEditorView::PetEditorView(arch::Store<PetEditorFeature> store, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), m_store(std::move(store))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new EditorHeader(tr("Pet Store"), std::move(dismiss), {}, this));
    auto* topDivider = new Divider(Qt::Horizontal, 1.0, this);
    auto* dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(16, 0, 16, 0);
    dividerRow->addWidget(topDivider);
    outer->addLayout(dividerRow);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the sheet and, with no horizontal bar, only scrolls up and
    // down.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(24);
    const PetEditorFeature::State& state = m_store.state();

    // Balance, at the trailing edge.
    auto* balanceRow = new QHBoxLayout;
    balanceRow->setContentsMargins(16, 24, 16, 0);
    balanceRow->setSpacing(6);
    balanceRow->addStretch(1);
    m_balance = label(QString(), TextStyle::Headline, &Theme::neutral, content);
    m_balance->setAccessibleName(tr("Coins"));
    auto* coin = new QLabel(content);
    coin->setPixmap(Assets::pixmap(QStringLiteral("vel-coin"), QSize(16, 16), devicePixelRatioF()));
    coin->setAccessibleName(tr("coins"));
    balanceRow->addWidget(m_balance);
    balanceRow->addWidget(coin);
    column->addLayout(balanceRow);

    // The handlers below capture this copy, which sends to the same store the view watches, and so
    // do not need the view itself.
    const arch::Store<F> sender = m_store;
    m_pets = new PetsDisplay(state.petsList, 12, [sender](const QString& pet) { sender.send(F::PetSelected{pet}, petStoreSpring); },
                             content);
    column->addWidget(m_pets);

    // The pet's name.
    auto* nameBlock = new QVBoxLayout;
    nameBlock->setContentsMargins(16, 0, 16, 0);
    nameBlock->setSpacing(4);
    auto* nameLabel = label(tr("Pet Name"), TextStyle::Headline, &Theme::neutral, content);
    nameBlock->addWidget(nameLabel);
    auto* frame = new NameFieldFrame(content);
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(16, 12, 16, 12);
    m_name = new QLineEdit(frame);
    m_name->setFrame(false);
    m_name->setPlaceholderText(tr("Your pet's name"));
    m_name->setAccessibleName(tr("Pet Name"));
    // NameFieldFrame paints the border, so the system's focus ring is turned off.
    m_name->setAttribute(Qt::WA_MacShowFocusRect, false);
    makeClearField(m_name);
    nameLabel->setBuddy(m_name);
    frameLayout->addWidget(m_name);
    nameBlock->addWidget(frame);
    column->addLayout(nameBlock);
    // textEdited fires for the user's typing but not for setText. With textChanged, the text that
    // render puts in would be sent back as an edit and saved again. Each keystroke sends one
    // binding, and so starts one save.
    connect(m_name, &QLineEdit::textEdited, this,
            [sender](const QString& text) { sender.send(VEL_BINDING(F::State, petName, text)); });

    // The collar and hat rows, each led by its None tile.
    auto row = [&](const QString& title, const QString& type, const arch::IdentifiedArray<PetItem>& items,
                   QList<PetItemView*>& tiles, int bottom) {
        auto* block = new QVBoxLayout;
        block->setSpacing(8);
        auto* header = new QHBoxLayout;
        header->setContentsMargins(16, 6, 16, bottom);
        header->addWidget(label(title, TextStyle::Headline, &Theme::neutral, content));
        header->addStretch(1);
        block->addLayout(header);
        auto* strip = new QScrollArea(content);
        strip->setFrameShape(QFrame::NoFrame);
        strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setWidgetResizable(true);
        strip->setFocusPolicy(Qt::NoFocus); // Tab goes to the tiles, which scroll into view
        auto* tilesRow = new QWidget;
        auto* tilesLayout = new QHBoxLayout(tilesRow);
        tilesLayout->setContentsMargins(16, 0, 16, 0);
        tilesLayout->setSpacing(16);
        // The None tile gets the row's type, so that its tap clears this kind of accessory and not
        // the other.
        QList<PetItem> all{noneItem(type)};
        all.append(items.toList());
        for (const PetItem& item : all) {
            // Copied out because item refers into a list that is gone once the row is built, while
            // the tap handler lives on.
            const QString id = item.id;
            const QString itemType = item.type;
            auto onTap = [sender, id, itemType] {
                // The type picks the action. The None tile sends the id "none" and not an empty
                // optional, which the feature would ignore.
                if (itemType == QStringLiteral("collar"))
                    sender.send(F::CollarSelected{id}, petStoreSpring);
                else if (itemType == QStringLiteral("hat"))
                    sender.send(F::HatSelected{id}, petStoreSpring);
            };
            auto* tile = new PetItemView(item, state.petStore.value().currentPet, false, 72, 48, 12, onTap, tilesRow);
            tilesLayout->addWidget(tile, 0, Qt::AlignVCenter);
            // Kept so that render can update the pet and the selection mark on the tile.
            tiles.append(tile);
        }
        tilesLayout->addStretch(1);
        setSeeThroughWidget(strip, tilesRow);
        // Measured after the tiles are in. With both scroll bars off, a strip squeezed below this
        // height would cut the tiles with no bar to show it.
        strip->setMinimumHeight(tilesRow->sizeHint().height());
        block->addWidget(strip);
        column->addLayout(block);
    };
    // Both calls share the builder; only the hats leave 6 points below their title.
    row(tr("Collars"), QStringLiteral("collar"), state.collars, m_collarTiles, 0);
    row(tr("Hats"), QStringLiteral("hat"), state.hats, m_hatTiles, 6);

    column->addWidget(new Divider(Qt::Horizontal, 1.0, content));
    auto* note = label(tr("You can earn more coins by completing your tasks"), TextStyle::Footnote, &Theme::customGray,
                       content);
    note->setWordWrap(true);
    note->setContentsMargins(16, 0, 16, 0);
    column->addWidget(note);
    // Takes up spare height, so the rows stay together at the top of a tall sheet.
    column->addStretch(1);
    setSeeThroughWidget(scroll, content);
    outer->addWidget(scroll, 1);

    // Added only now because render uses the balance label, the name field and both lists of
    // tiles.
    m_store.observe(static_cast<QObject*>(this), std::function<void()>([this] { render(); }));
    // The record also changes outside any action of the store (a save ending, coins earned elsewhere).
    m_petStore.observe(this, [this](const PetStore&) { render(); });
    // Watches the flag alone, so other changes of the state do not reach the alert.
    m_store.observe(this, [](const F::State& s) { return s.showNotEnoughCoinsAlert; },
                    [this](bool show) { showCoinsAlert(show); });
    // Sent after the observers are in place, so the name it loads into the state can reach the
    // field.
    m_store.send(F::OnAppear{});
}

void PetEditorView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Theme::customBackground());
}

void PetEditorView::render()
{
    const F::State& state = m_store.state();
    // One copy serves the whole pass, so the balance and the selected tiles come from the same
    // record.
    const PetStore petStore = state.petStore.value();
    m_balance->setText(QString::number(petStore.userCoins));
    m_balance->setAccessibleDescription(m_balance->text()); // its name says what the number counts
    // setText moves the cursor to the end. Skipping it for equal text keeps the cursor in place
    // while the user types in the middle of a name.
    if (m_name->text() != state.petName)
        m_name->setText(state.petName);
    for (PetItemView* tile : std::as_const(m_collarTiles)) {
        // Each tile gets the pet as well as its mark, since a switch of pets changes the tiles of
        // both rows.
        tile->setCurrentPet(petStore.currentPet);
        tile->setSelected(marks(petStore.currentCollar, tile->item().id));
    }
    for (PetItemView* tile : std::as_const(m_hatTiles)) {
        tile->setCurrentPet(petStore.currentPet);
        tile->setSelected(marks(petStore.currentHat, tile->item().id));
    }
}

void PetEditorView::showCoinsAlert(bool show)
{
    // The flag can also be cleared while the box is still up; the box then closes with it.
    if (!show) {
        if (m_alert)
            m_alert->close();
        return;
    }
    // Keeps a second box from opening on top of the first.
    if (m_alert)
        return;
    auto* alert = new QMessageBox(QMessageBox::NoIcon, tr("Not enough coins!"), alertMessage(), QMessageBox::NoButton, this);
    alert->setTextFormat(Qt::PlainText);
    alert->setIconPixmap(Assets::pixmap(QStringLiteral("vel-coin"), QSize(40, 40), devicePixelRatioF()));
    QPushButton* ok = alert->addButton(tr("Got it!"), QMessageBox::AcceptRole);
    alert->setDefaultButton(ok);
    // Return and Escape both lead to the only button, so either key closes the box.
    alert->setEscapeButton(ok);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    const arch::Store<F> sender = m_store;
    // Runs however the box is closed. If the flag stayed true, the next shortage of coins would
    // not change it, and its observer would have nothing to report. As a binding, this also passes
    // through the branch of reduce that saves the name field.
    connect(alert, &QMessageBox::finished, this,
            [sender] { sender.send(VEL_BINDING(F::State, showNotEnoughCoinsAlert, false)); });
    m_alert = alert;
    // Does not wait for an answer; the result arrives through the finished handler above.
    alert->open();
}
