#pragma once

#include "Arch/Store.h"
#include "Settings/AppearanceFeature.h"

#include <QWidget>

class TickedSlider;
class QAbstractButton;
class QLabel;
namespace settings { class CardButton; }

// The Appearance page: the text-size slider, the four typography choices and
// the app icon choice.
class AppearanceView : public QWidget {
    Q_OBJECT
public:
    explicit AppearanceView(arch::Store<AppearanceFeature> store, QWidget* parent = nullptr);

    TickedSlider* slider() const { return m_slider; }
    // Default, Serif, Rounded, Monospaced.
    const QList<settings::CardButton*>& designButtons() const { return m_designButtons; }
    static QList<FontDesign> designs();
    // The design whose button is marked.
    FontDesign markedDesign() const;
    QLabel* textSizeHeading() const { return m_textSizeHeading; }
    // One button for each of AppIcons::all().
    const QList<QAbstractButton*>& iconButtons() const { return m_iconButtons; }
    AppIcon markedIcon() const;

private:
    void renderMarks();

    arch::Store<AppearanceFeature> m_store;
    TickedSlider* m_slider;
    QList<settings::CardButton*> m_designButtons;
    QList<QAbstractButton*> m_iconButtons;
    QLabel* m_textSizeHeading;
};
