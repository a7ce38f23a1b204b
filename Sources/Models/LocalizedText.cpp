#include "Models/LocalizedText.h"

#include <QCoreApplication>

QString LocalizedText::toString() const
{
    const QByteArray source = key.toUtf8();
    QString text = QCoreApplication::translate(localizedTextContext, source.constData());
    for (const QString& argument : arguments)
        text = text.arg(argument);
    return text;
}
