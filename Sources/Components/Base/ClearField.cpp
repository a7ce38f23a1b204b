#include "Components/Base/ClearField.h"

#include <QPalette>
#include <QWidget>

void makeClearField(QWidget* field)
{
    // A fresh palette resolves no role but the one set: the others come from the parents.
    QPalette clear;
    clear.setColor(QPalette::All, QPalette::Base, Qt::transparent);
    field->setPalette(clear);
}
