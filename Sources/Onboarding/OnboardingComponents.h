#pragma once

#include "Onboarding/OnboardingFeature.h"

#include "Arch/Store.h"
#include "Style/Fonts/FontManager.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

// A label in one of the app's text styles, showing its text as plain text.
QLabel* styledLabel(const QString& text, TextStyle style, const QColor& color = QColor(),
                    std::optional<QFont::Weight> weight = std::nullopt, QWidget* parent = nullptr);
// The same in a colour of the scheme, taken again as the scheme changes.
QLabel* styledLabel(const QString& text, TextStyle style, std::function<QColor()> color,
                    std::optional<QFont::Weight> weight, QWidget* parent);

// The onboarding text field: plain, on the rounded field background.
class OnboardingField : public QLineEdit {
    Q_OBJECT
public:
    explicit OnboardingField(const QString& accessibleName, QWidget* parent = nullptr);
    // Sets the text unless it already holds it (the cursor stays put while typing).
    void showText(const QString& text);
    void setBackground(const QColor& color) { m_background = color; update(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background;
};

// One line of an optional symbol and a title, with an optional description under it.
class OnboardingCardView : public QWidget {
    Q_OBJECT
public:
    OnboardingCardView(std::optional<QString> icon, std::optional<QColor> iconColor, QString title,
                       std::optional<QString> description, QWidget* parent = nullptr);
    void update(std::optional<QString> icon, std::optional<QColor> iconColor, double opacity);
    const std::optional<QString>& icon() const { return m_icon; }
    double opacity() const { return m_opacity; }
    QString title() const { return m_title; }
    // The text under the title, or without one the text it was made with;
    // a card made without one has none.
    void setDescription(const std::optional<QString>& text);
    QString description() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_icon;
    std::optional<QColor> m_iconColor;
    QString m_title;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_description = nullptr;
    QString m_madeDescription;
    double m_opacity = 1.0;
};

// The mascot: what it says in a speech bubble, above the pet picked so far.
class OnboardingPetView : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingPetView(arch::Store<OnboardingPetFeature> store, QWidget* parent = nullptr);
    QString bubbleText() const { return m_store.state().petText; }
    // The picture of the pet; none for a pet without one.
    static std::optional<QString> imageName(PetType pet);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF bubbleRect() const;
    arch::Store<OnboardingPetFeature> m_store;
};

// The rating of the typed password: a bar, the strength in words and the three rules.
class PasswordStrengthIndicator : public QWidget {
    Q_OBJECT
public:
    explicit PasswordStrengthIndicator(QWidget* parent = nullptr);
    void showRating(const QString& password, PasswordStrength strength);
    QString strengthText() const;
    QStringList rules() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PasswordStrength m_strength = PasswordStrength::poor;
    QLabel* m_line = nullptr;
    QList<QLabel*> m_rules;
    QList<bool> m_met;
};

// The strength's words, colour and share of the bar.
QString strengthLabel(PasswordStrength strength);
QColor strengthColor(PasswordStrength strength);
double strengthFill(PasswordStrength strength);
