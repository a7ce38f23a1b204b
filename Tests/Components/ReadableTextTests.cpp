// The contrast reading that every screenshot goes through: what it finds and
// what it leaves alone.
#include "Support/ReadableText.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A label that draws its text in a colour of its own, whatever its palette says.
class OwnColourLabel : public QLabel {
public:
    // The colour stays in the member and never reaches the palette, so a reading that trusted the
    // palette alone would judge a colour that is not on the screen.
    OwnColourLabel(const QString& text, QColor colour, QWidget* parent) : QLabel(text, parent), colour(colour) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(colour);
        p.drawText(contentsRect(), int(alignment()), text());
    }

private:
    QColor colour;
};

// Paints a left-to-right gradient from black to white behind its children.
class GradientPanel : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The gradient spans the whole width, so a label from x 10 to 270 on a 300-wide panel lies
        // over greys from nearly black to nearly white.
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, Qt::black);
        g.setColorAt(1, Qt::white);
        p.fillRect(rect(), g);
    }
};

// Without autoFillBackground a plain child widget does not paint its Window colour; the covering
// sibling below would then cover nothing.
void paintBackground(QWidget* w, QColor colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// QLabel draws its text with the WindowText role, so that is the one set. The parent owns the
// label.
QLabel* label(QWidget* parent, QColor text, int pointSize = 11, bool bold = false)
{
    auto* l = new QLabel(QStringLiteral("Quarterly review"), parent);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, text);
    l->setPalette(p);
    QFont f = l->font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    l->setGeometry(10, 10, 260, 60);
    return l;
}

// One layout to judge: build fills a fresh root, and unreadable is how many texts the reading must
// report for it.
struct Case {
    const char* name;
    std::function<void(QWidget& root)> build;
    int unreadable;
};

TEST(ReadableText, FindsFaintTextsAndLeavesOutWhatItCannotMeasure)
{
    const QColor white(Qt::white), light(0xef, 0xef, 0xef), nearBlack(0x1e, 0x1e, 0x1e);
    // The rows bracket the limits. Grey 0x88 on white, about 3.5:1, counts as faint at 11 pt but
    // not at 20 pt or at bold 14 pt, while 0x76 at about 4.5:1 passes at 11 pt. Black at alpha 20
    // of 255 blends to a grey of about 235 on white, so alpha has to be taken into account.
    const Case cases[] = {
        {"black on white", [&](QWidget& r) { paintBackground(&r, white), label(&r, Qt::black); }, 0},
        {"white on light grey", [&](QWidget& r) { paintBackground(&r, light), label(&r, white); }, 1},
        {"white on near black", [&](QWidget& r) { paintBackground(&r, nearBlack), label(&r, white); }, 0},
        {"dark grey on near black", [&](QWidget& r) { paintBackground(&r, nearBlack), label(&r, QColor(0x40, 0x40, 0x40)); }, 1},
        {"body text at 3.5:1", [&](QWidget& r) { paintBackground(&r, white), label(&r, QColor(0x88, 0x88, 0x88)); }, 1},
        {"large text at 3.5:1", [&](QWidget& r) { paintBackground(&r, white), label(&r, QColor(0x88, 0x88, 0x88), 20); }, 0},
        {"bold 14 pt text at 3.5:1", [&](QWidget& r) { paintBackground(&r, white), label(&r, QColor(0x88, 0x88, 0x88), 14, true); }, 0},
        {"body text at 4.6:1", [&](QWidget& r) { paintBackground(&r, white), label(&r, QColor(0x76, 0x76, 0x76)); }, 0},
        {"translucent black on white", [&](QWidget& r) { paintBackground(&r, white), label(&r, QColor(0, 0, 0, 20)); }, 1},
        {"own colour that the palette does not say",
         [&](QWidget& r) {
             paintBackground(&r, light);
             (new OwnColourLabel(QStringLiteral("Layout"), white, &r))->setGeometry(10, 10, 200, 40);
         },
         1},
        {"button text on its own fill",
         [&](QWidget& r) {
             paintBackground(&r, white);
             auto* b = new QPushButton(QStringLiteral("Delete"), &r);
             // The sheet gives the button its own fill, so the text has to be measured against
             // that light grey and not against the white root behind it.
             b->setStyleSheet(QStringLiteral("QPushButton { background: #efefef; color: white; border: none; }"));
             b->setGeometry(10, 10, 160, 40);
         },
         1},
        {"disabled text is exempt",
         [&](QWidget& r) {
             paintBackground(&r, light);
             // The same white on light grey that counts as faint above; only the disabled state
             // brings the count to 0.
             label(&r, white)->setEnabled(false);
         },
         0},
        {"a gradient has no one background",
         [&](QWidget& r) {
             // GradientPanel declares no constructor that takes a parent, so the parent is set
             // afterwards.
             auto* panel = new GradientPanel;
             panel->setParent(&r);
             panel->setGeometry(r.rect());
             label(panel, QColor(0x80, 0x80, 0x80));
         },
         0},
        {"covered by an opaque sibling",
         [&](QWidget& r) {
             paintBackground(&r, light);
             label(&r, white);
             // Created after the label, so it is stacked above it, and at 300 by 100 it covers the
             // whole root.
             auto* cover = new QWidget(&r);
             paintBackground(cover, Qt::black);
             cover->setGeometry(0, 0, 300, 100);
         },
         0},
        {"hidden text",
         [&](QWidget& r) {
             paintBackground(&r, light);
             // An explicit hide() outlasts the root's show(), which shows only children that were
             // not hidden by hand.
             label(&r, white)->hide();
         },
         0},
    };
    for (const Case& c : cases) {
        QWidget root;
        root.resize(300, 100);
        // Build comes before show(): children added to a widget that is already visible stay
        // hidden until shown themselves.
        c.build(root);
        root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
        EXPECT_EQ(TestSupport::unreadableTexts(&root, root.grab().toImage()).size(), c.unreadable) << c.name;
    }
}

TEST(ReadableText, ContrastRatioFollowsRelativeLuminance)
{
    // The ratio is (lighter + 0.05) / (darker + 0.05), so black and white give 1.05 / 0.05 = 21.
    EXPECT_NEAR(TestSupport::contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(TestSupport::contrastRatio(Qt::white, Qt::white), 1.0, 0.01);
    EXPECT_NEAR(TestSupport::contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.02);
    // Here the lighter colour comes first, in the first line the darker one; both ratios are above
    // 1, so the order of the arguments must not matter.
    EXPECT_NEAR(TestSupport::contrastRatio(Qt::white, QColor(0xef, 0xef, 0xef)), 1.14, 0.02);
}

} // namespace
