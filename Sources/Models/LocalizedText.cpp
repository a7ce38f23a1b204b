/*
 * Looks up the translation of a key, which Qt returns unchanged when it has none, and fills in the
 * arguments.
 */
#include "Models/LocalizedText.h"

#include <QCoreApplication>

QString LocalizedText::toString() const
{
    const QByteArray source = key.toUtf8();
    const QString format = QCoreApplication::translate(localizedTextContext, source.constData());
    if (arguments.isEmpty())
        return format;
    // One pass, so that a value holding "%2" is not filled in again.
    QString text;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // "%1" takes the first argument. Only one digit is read, so "%12" is argument one followed
        // by "2"; "%0" and numbers beyond the arguments stay as written.
        if (c == u'%' && i + 1 < format.size() && format.at(i + 1).isDigit()) {
            const int index = format.at(i + 1).digitValue() - 1;
            if (index >= 0 && index < arguments.size()) {
                text += arguments.at(index);
                ++i;
                continue;
            }
        }
        text += c;
    }
    return text;
}
