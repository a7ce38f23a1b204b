/*
 * Turns symbol names into text of an icon font and paints that text. The lookups share one table,
 * read from a bundled resource on the first call, when the font file is registered too.
 * Registering a font needs the application object, so the first call has to come after that
 * exists.
 */
#include "Style/Icons/SymbolIcons.h"

#include "Style/StyleResources.h"
#include "Platform/Log/Log.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>

VELBIN_LOG_CATEGORY(lcIcons, "icons")

namespace SymbolIcons {

namespace {

struct Table {
    // Symbol name to glyph text, one code point each.
    QHash<QString, QString> glyphs;
    // The names in file order, which the hash does not keep.
    QStringList names;
    QString fallback;
    QString family;
};

const Table& table()
{
    static const Table t = [] {
        Table table;
        // Must come before the file is opened, or the ":/icons" path does not exist yet.
        initStyleResources();
        QFile file(QStringLiteral(":/icons/symbols.tsv"));
        if (!file.open(QIODevice::ReadOnly))
            qCWarning(lcIcons) << "Icon table missing";
        // An unopened file is at its end at once, so the table then stays empty and glyph()
        // returns empty text.
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList parts = line.split(QLatin1Char('\t'));
            if (parts.size() != 3)
                continue;
            bool ok = false;
            // The third column is a hexadecimal code point: "e87d" gives U+E87D.
            const char32_t code = parts.at(2).toUInt(&ok, 16);
            if (!ok)
                continue;
            const QString text = QString::fromUcs4(&code, 1);
            // A row named "?" sets the fallback and stays out of names() and contains().
            if (parts.at(0) == QLatin1String("?")) {
                table.fallback = text;
            } else {
                table.glyphs.insert(parts.at(0), text);
                table.names << parts.at(0);
            }
        }
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
        if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
            table.family = QFontDatabase::applicationFontFamilies(id).first();
        else
            qCWarning(lcIcons) << "Icon font missing; symbols will not draw";
        return table;
    }();
    return t;
}

} // namespace

bool contains(const QString& name)
{
    return table().glyphs.contains(name);
}

QString glyph(const QString& name)
{
    return table().glyphs.value(name, table().fallback);
}

QString fallbackGlyph()
{
    return table().fallback;
}

QStringList names()
{
    return table().names;
}

QString family()
{
    return table().family;
}

QFont font(double pixelSize)
{
    QFont f(table().family);
    // Qt refuses pixel sizes of zero or less, so 0.3 is raised to 1.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    // Without merging, Qt does not borrow a lacking glyph from another font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

double sizeForText(double textPointSize)
{
    // 13 points give 14.95, which font() rounds to 15 pixels.
    return textPointSize * 1.15;
}

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color, double pixelSize)
{
    painter.save();
    painter.setFont(font(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, glyph(name));
    painter.restore();
}

QPixmap pixmap(const QString& name, const QColor& color, double pixelSize, qreal devicePixelRatio)
{
    const int side = qMax(1, qRound(pixelSize));
    // Side 16 at ratio 2 allocates 32 × 32 device pixels, while painting below still uses 16 × 16
    // logical units.
    QPixmap pm(QSize(side, side) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, QRectF(0, 0, side, side), name, color, pixelSize);
    return pm;
}

} // namespace SymbolIcons
