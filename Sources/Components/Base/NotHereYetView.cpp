/*
 * Centres a heading and a wrapped line of text vertically between two equal stretches, with the
 * title doubling as the accessible name of the whole widget.
 */
#include "Components/Base/NotHereYetView.h"

#include "Style/Fonts/FontManager.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

NotHereYetView::NotHereYetView(const QString& title, const QString& line, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* heading = new QLabel(title, this);
    // Plain text keeps markup characters in the caller's strings literal; a label would otherwise
    // detect rich text by itself.
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    applyCustomFont(heading, TextStyle::Title2, QFont::DemiBold);
    auto* text = new QLabel(line, this);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    applyCustomFont(text, TextStyle::Body);
    Theme::colorText(text, &Theme::customGray);
    layout->addWidget(heading);
    layout->addSpacing(8);
    layout->addWidget(text);
    layout->addStretch();
    setAccessibleName(title);
}
