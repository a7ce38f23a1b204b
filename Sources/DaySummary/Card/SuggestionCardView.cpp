/*
 * Shows the day summary as a card that opens a sheet with the full text. The shared summary drives
 * both: a change to it runs `render` for the card and `renderSheet` for the sheet, while a change
 * of connection redraws only the sheet. Dismissing writes `seen` to the shared value, so the card
 * collapses through that same observer, and then hands the cloud update to a background task. The
 * helpers at the top build the sheet's content afresh for each redraw instead of updating widgets
 * in place.
 */
#include "DaySummary/Card/SuggestionCardView.h"

#include "Arch/BackgroundTasks.h"
#include "Components/Animation/AnimationView.h"
#include "Components/Base/ResizableButton.h"
#include "Components/Base/RoundedBackground.h"
#include "Components/Base/SheetSize.h"
#include "Components/Editor/EditorButton.h"
#include "Data/Cloud/FirestoreClient.h"
#include "DaySummary/Card/CheckpointDetail.h"
#include "Models/SharedKeys.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"
#include "Utilities/NetworkMonitor.h"

#include <QDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Plain text in a theme colour read when it paints (it follows the scheme).
class Text : public QLabel {
public:
    // Takes a function and not a colour, so that a change of theme needs only a repaint. Wrapping
    // is on by default; a caller that needs a single line turns it off.
    Text(const QString& text, TextStyle style, std::optional<QFont::Weight> weight, QColor (*color)(),
         QWidget* parent = nullptr)
        : QLabel(text, parent), m_color(color)
    {
        setTextFormat(Qt::PlainText);
        setFont(customFont(style, weight));
        setWordWrap(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(m_color());
        // Painting is done here in place of QLabel's own, so alignment and wrapping have to be
        // passed on by hand. `contentsRect` keeps the margins that callers set on the label.
        painter.drawText(contentsRect(), int(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0), text());
    }

private:
    QColor (*m_color)();
};

// A symbol of the icon font in a theme colour.
class Symbol : public QLabel {
public:
    Symbol(QString name, double size, QColor (*color)(), QWidget* parent = nullptr)
        : QLabel(parent), m_name(std::move(name)), m_size(size), m_color(color)
    {
        // The box is 4 larger than the symbol and rounded up, which leaves room around the glyph:
        // a size of 28 gives a box of 32 by 32.
        setFixedSize(qCeil(size + 4), qCeil(size + 4));
    }
    // Lets the card switch between its seen and unseen look without making a new widget; `update`
    // only schedules the repaint.
    void setColor(QColor (*color)())
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SymbolIcons::paint(painter, QRectF(rect()), m_name, m_color(), m_size);
    }

private:
    QString m_name;
    double m_size;
    QColor (*m_color)();
};

class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::customBorder()); }
};

// "Dismiss": grey text that dims while pressed.
class DismissButton : public ResizableButton {
public:
    explicit DismissButton(QWidget* parent) : ResizableButton(parent)
    {
        setText(QCoreApplication::translate("SuggestionCardView", "Dismiss"));
        setAccessibleName(text());
        setFocusPolicy(Qt::StrongFocus);
        setFont(customFont(TextStyle::Subheadline, QFont::Normal));
    }
    // Measured from the text in its current font, so a longer translation widens the button.
    // Rounding up and the 2 extra units keep the last letter from being cut.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return QSize(qCeil(metrics.horizontalAdvance(text())) + 2, qCeil(metrics.height()));
    }

protected:
    void paintLabel(QPainter& painter, const QRectF& rect) override
    {
        painter.setFont(font());
        painter.setPen(Theme::customGray());
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// One row of the timeline: the marker in a 32 point gutter beside the content.
QWidget* timelineRow(QWidget* content, std::optional<QString> emoji, bool showHandle)
{
    // Created without a parent; the row gets one when the caller adds it to a layout. `content` is
    // taken over in the same way by `addWidget`.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* marker = new CheckpointDetail(std::move(emoji), showHandle, row);
    layout->addWidget(marker);
    // Only the content stretches sideways. The marker is as tall as the row, which is what lets
    // its line reach the row's bottom.
    layout->addWidget(content, 1);
    return row;
}

// Stacks the items in the order given. The box becomes their parent, so they are deleted together
// with it.
QWidget* stack(int spacing, int bottomPadding, std::initializer_list<QWidget*> items)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, bottomPadding);
    layout->setSpacing(spacing);
    for (QWidget* item : items)
        layout->addWidget(item);
    return box;
}

// The base spacing that the margins in this code are built from, doubled for the card's side
// margins.
constexpr int standard = 8;

// `padRow` decides which widget carries the 8 below the text: the whole stack when true, the
// description label when false. The last row draws no line, since no row follows it, and an event
// without an emoji gets the star.
QWidget* eventRow(const DayEvent& event, bool isLast, bool padRow)
{
    auto* title = new Text(event.title, TextStyle::Body, QFont::Medium, &Theme::neutral);
    auto* description = new Text(event.description, TextStyle::Callout, std::nullopt, &Theme::customGray);
    if (!padRow)
        description->setContentsMargins(0, 0, 0, standard);
    QWidget* content = stack(8, padRow ? standard : 0, {title, description});
    return timelineRow(content, event.emoji.value_or(QStringLiteral("🌟")), !isLast);
}

// Passing no emoji makes the marker a dot, which sets headings apart from the rows beneath them.
QWidget* heading(const QString& text)
{
    auto* label = new Text(text, TextStyle::Headline, QFont::DemiBold, &Theme::neutral);
    label->setContentsMargins(0, 0, 0, standard);
    return timelineRow(label, std::nullopt, true);
}

// Puts the count and all its entries into one row, so they share a single emoji and one unbroken
// line.
QWidget* group(const QString& count, const QStringList& entries, const QString& emoji)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, standard);
    layout->setSpacing(8);
    layout->addWidget(new Text(count, TextStyle::Body, QFont::Medium, &Theme::neutral));
    for (const QString& entry : entries)
        layout->addWidget(new Text(entry, TextStyle::Callout, std::nullopt, &Theme::customGray));
    return timelineRow(box, emoji, true);
}

// Gives the free functions here the same translation context as the class. With `n` at its default
// of -1 no number is filled in; with 3, "%n meetings" becomes "3 meetings", and a translation can
// choose its plural form by it.
QString tr(const char* text, int n = -1)
{
    return QCoreApplication::translate("SuggestionCardView", text, nullptr, n);
}

// Builds the sections from top to bottom: highlights, overview, upcoming and footer. Highlights
// and upcoming are left out with their headings when they have no events, while the overview and
// the footer are there for every summary.
QWidget* summaryContent(const DaySummary& summary)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(32);
    // Returns the section's layout so that rows which depend on the data can be added after the
    // fixed ones. The section is already in the column by then, so the order of these calls is the
    // order on screen.
    auto section = [&](std::initializer_list<QWidget*> rows) {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(16);
        for (QWidget* row : rows)
            layout->addWidget(row);
        column->addWidget(box);
        return layout;
    };
    // A list that is absent and one that is empty are treated alike from here on.
    const QList<DayEvent> highlights = summary.importantEvents.value_or(QList<DayEvent>());
    if (!highlights.isEmpty()) {
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(16);
        for (const DayEvent& event : highlights)
            rows->addWidget(eventRow(event, event == highlights.last(), false));
        section({heading(tr("Highlights")), list});
    }
    {
        auto* onThisDay = new Text(summary.onThisDay, TextStyle::Body, std::nullopt, &Theme::customGray);
        onThisDay->setContentsMargins(0, 0, 0, standard);
        auto* overview = section({heading(tr("Overview")), timelineRow(onThisDay, QStringLiteral("🍃"), true)});
        // The count comes from the list itself, so it agrees with the entries shown below it.
        if (!summary.meetings.isEmpty())
            overview->addWidget(group(tr("%n meetings", int(summary.meetings.size())), summary.meetings, QStringLiteral("👥")));
        if (!summary.classes.isEmpty())
            overview->addWidget(group(tr("%n classes", int(summary.classes.size())), summary.classes, QStringLiteral("🎒")));
    }
    const QList<DayEvent> upcoming = summary.upcoming.value_or(QList<DayEvent>());
    if (!upcoming.isEmpty()) {
        auto* layout = section({heading(tr("Upcoming"))});
        for (const DayEvent& event : upcoming)
            layout->addWidget(eventRow(event, event == upcoming.last(), true));
    }
    auto* done = new Text(tr("That's it for today! ✨"), TextStyle::Footnote, std::nullopt, &Theme::customGray);
    done->setAlignment(Qt::AlignHCenter);
    // The pattern fixes a 24-hour clock whatever the locale prefers, for example 14:05.
    const QString time = QLocale().toString(summary.creationDate.toQDateTime().time(), QStringLiteral("HH:mm"));
    auto* created = new Text(tr("Created at %1").arg(time), TextStyle::Footnote, std::nullopt, &Theme::hintText);
    created->setAlignment(Qt::AlignHCenter);
    created->setObjectName(QStringLiteral("createdAt"));
    QWidget* footer = stack(16, standard, {done, created});
    // These margins add to the layout's own bottom padding, so 16 is left below the creation time.
    footer->setContentsMargins(standard, 0, standard, standard);
    column->addWidget(footer);
    // Takes up the spare height when the sheet is taller than the summary; otherwise the sections
    // would be spread apart.
    column->addStretch(1);
    return content;
}

// Fills the sheet while there is no summary: a loader when connected, a crossed-out network symbol
// and a hint when not. The object name of the top widget tells the two states apart.
QWidget* emptyContent(bool connected)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The casts give both branches one common type, which the conditional operator needs.
    QWidget* top = connected ? static_cast<QWidget*>(new LoaderView(80, content))
                             : static_cast<QWidget*>(new Symbol(QStringLiteral("wifi.slash"), 28, &Theme::neutral, content));
    top->setObjectName(connected ? QStringLiteral("loader") : QStringLiteral("offline"));
    column->addWidget(top, 0, Qt::AlignHCenter);
    auto* text = new Text(connected ? tr("We're generating your day summary...")
                                    : tr("You're offline. Please check your connection and try again."),
                          TextStyle::Body, std::nullopt, &Theme::customGray, content);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    return content;
}

} // namespace

SuggestionCardView::SuggestionCardView(NetworkMonitor* networkMonitor, QWidget* parent)
    : SuggestionCardView(arch::dependency<FirestoreClientProvider>(), networkMonitor, parent)
{
}

// Creates every child widget first, then registers the observers and calls `render` last, because
// `render` uses all of them without null checks. The network monitor may be null.
SuggestionCardView::SuggestionCardView(std::shared_ptr<FirestoreClient> firestoreClient, NetworkMonitor* networkMonitor,
                                       QWidget* parent)
    : QWidget(parent), m_daySummary(SharedKey::daySummary()), m_firestoreClient(std::move(firestoreClient)),
      m_networkMonitor(networkMonitor), m_layout(new QVBoxLayout(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("Day Summary"));
    m_layout->setSpacing(standard);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(standard * 2, 0, standard * 2, 4);
    titleRow->setSpacing(8);
    m_icon = new Symbol(QStringLiteral("book.pages.fill"), QFontMetricsF(customFont(TextStyle::Headline)).height(),
                        &Theme::customAccent, this);
    m_title = new Text(tr("Day Summary"), TextStyle::Headline, QFont::Medium, &Theme::neutral, this);
    // On one line the title's size hint is its full text width, which the collapsed card depends
    // on for its own width.
    m_title->setWordWrap(false);
    titleRow->addWidget(m_icon);
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    m_layout->addLayout(titleRow);

    m_message = new Text(tr("Your day summary is ready! Click here to check it out."), TextStyle::Callout, std::nullopt,
                         &Theme::neutral, this);
    m_message->setContentsMargins(standard * 2, 0, standard * 2, 0);
    // Two lines always, even for a message that fits on one.
    m_message->setFixedHeight(qCeil(QFontMetricsF(m_message->font()).lineSpacing() * 2));
    m_layout->addWidget(m_message);
    m_divider = new Hairline(this);
    m_layout->addWidget(m_divider);
    m_dismissRow = new QWidget(this);
    auto* dismissLayout = new QHBoxLayout(m_dismissRow);
    dismissLayout->setContentsMargins(standard * 2, 4, standard * 2, 0);
    m_dismiss = new DismissButton(m_dismissRow);
    connect(static_cast<DismissButton*>(m_dismiss), &QAbstractButton::clicked, this, &SuggestionCardView::dismiss);
    dismissLayout->addWidget(m_dismiss);
    dismissLayout->addStretch(1);
    m_layout->addWidget(m_dismissRow);

    // Registered with this widget as the owner. It also covers the card's own change in `dismiss`,
    // which therefore doesn't call `render` itself.
    m_daySummary.observe(this, [this](const std::optional<DaySummary>&) {
        render();
        renderSheet();
    });
    if (m_networkMonitor)
        connect(m_networkMonitor, &NetworkMonitor::isConnectedChanged, this, [this] { renderSheet(); });
    // Visibility, margins and size policy are set nowhere else, so the card needs this first pass
    // before any change arrives.
    render();
}

// A missing summary counts as unseen, so the card stays expanded until there is a summary marked
// as seen.
bool SuggestionCardView::isUnseen() const
{
    const std::optional<DaySummary> summary = m_daySummary.value();
    return !summary || !summary->seen;
}

// Applies one of two looks to the same widgets. Seen, the message, divider and dismiss row are
// hidden and the vertical margins drop from 16 to 8, leaving a small card with a grey icon and the
// title.
void SuggestionCardView::render()
{
    const bool unseen = isUnseen();
    static_cast<Symbol*>(m_icon)->setColor(unseen ? &Theme::customAccent : &Theme::customGray);
    m_message->setVisible(unseen);
    m_divider->setVisible(unseen);
    m_dismissRow->setVisible(unseen);
    m_layout->setContentsMargins(0, unseen ? 16 : 8, 0, unseen ? 16 : 8);
    // Unseen it takes the width it is given; seen, only what the title needs.
    setSizePolicy(unseen ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleDescription(unseen ? m_message->text() : QString());
    // The parent layout has to ask for the size again, since the hidden rows and the new margins
    // change the card's height.
    updateGeometry();
    update();
}

void SuggestionCardView::dismiss()
{
    // Seen here at once, so the card collapses with cloud sync off or offline too.
    m_daySummary.withLock([](std::optional<DaySummary>& summary) {
        if (summary)
            summary->seen = true;
    });
    // The job holds its own shared pointer to the client, so it doesn't need this card to be alive
    // when it runs. It is started even if there was no summary to mark above.
    const std::shared_ptr<FirestoreClient> client = m_firestoreClient;
    auto work = [client]() -> QCoro::Task<> { co_await client->userClient->markDaySummarySeen(); };
    arch::dependency<arch::BackgroundTasksProvider>()->run(arch::TaskPriority::userInitiated,
                                                           QStringLiteral("markDaySummarySeen"), std::move(work));
}

// Null while no sheet is open. The widget returned is replaced by the next `renderSheet`, so
// callers shouldn't keep the pointer.
QWidget* SuggestionCardView::sheetContent() const
{
    return m_sheetScroll ? m_sheetScroll->widget() : nullptr;
}

void SuggestionCardView::openSheet()
{
    // One sheet at a time: another click or key press while it is open changes nothing.
    if (m_sheet)
        return;
    auto* sheet = new QDialog(window(), Qt::Sheet);
    // Closing the sheet destroys it, together with its scroll area and content, so each opening
    // starts from a new dialog.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(tr("Day Summary"));
    resizeSheetWithin(sheet, QSize(560, 680));
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, Theme::customBackground());
    sheet->setPalette(palette);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new EditorHeader(tr("Day Summary"), [sheet] { sheet->close(); }, {}, sheet));
    layout->addWidget(new Hairline(sheet));
    m_sheetScroll = new QScrollArea(sheet);
    m_sheetScroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so the texts wrap to it and no sideways scrolling is
    // needed.
    m_sheetScroll->setWidgetResizable(true);
    m_sheetScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sheetScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sheetScroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_sheetScroll, 1);
    // The scroll area dies with the sheet, so the plain pointer to it has to be cleared. Naming
    // this card as the context drops the connection if the card is destroyed first.
    connect(sheet, &QObject::destroyed, this, [this] { m_sheetScroll = nullptr; });
    m_sheet = sheet;
    // Has to come after both `m_sheetScroll` and `m_sheet` are set, as it returns early if either
    // is null and the sheet would open empty.
    renderSheet();
    // Returns at once and leaves the sheet modal to its window, so summary and network changes
    // keep reaching the observers while it is open.
    sheet->open();
}

// Can be called at any time and does nothing without an open sheet, which lets the observers call
// it unconditionally.
void SuggestionCardView::renderSheet()
{
    if (!m_sheet || !m_sheetScroll)
        return;
    const std::optional<DaySummary> summary = m_daySummary.value();
    // Without a monitor the connection is assumed to be there, so the loader is shown and not the
    // offline hint.
    const bool connected = !m_networkMonitor || m_networkMonitor->isConnected();
    // A summary that is already here is shown offline too; the connection matters only when there
    // is none.
    QWidget* content = summary ? summaryContent(*summary) : emptyContent(connected);
    content->setAutoFillBackground(false);
    // The scroll area takes ownership and deletes the previous content.
    m_sheetScroll->setWidget(content);
}

void SuggestionCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedBackground{Theme::customBackground(), Theme::customBorder(), 0.5, 12, false, false}.paint(painter, QRectF(rect()));
}

void SuggestionCardView::mouseReleaseEvent(QMouseEvent* event)
{
    // The release has to end inside the card, so pressing and then dragging off it cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openSheet();
    QWidget::mouseReleaseEvent(event);
}

void SuggestionCardView::keyPressEvent(QKeyEvent* event)
{
    // Gives keyboard users the same action as a click. These keys stop here, while the others go
    // on to the base class.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openSheet();
        return;
    }
    QWidget::keyPressEvent(event);
}
