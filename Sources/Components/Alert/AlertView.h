#pragma once

#include "Components/Base/ResizableButton.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

enum class AlertActionStyle { default_, primary, destructive };

struct AlertAction {
    QString title;
    AlertActionStyle style = AlertActionStyle::default_;
    std::function<void()> handler;
};

// A button of the alert: label with a key hint, the style's fill, 80 % while held.
class AlertButton : public QAbstractButton {
    Q_OBJECT
public:
    AlertButton(const QString& title, const QString& keyHint, bool hintIsSymbol, AlertActionStyle style,
                QWidget* parent = nullptr);
    AlertActionStyle style() const { return m_style; }
    QColor textColor() const;
    QColor fillColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_hint;
    bool m_hintIsSymbol;
    AlertActionStyle m_style;
};

// Dims a window under a sheet and draws the sheet's shadow on it.
class SheetDimmer : public QWidget {
    Q_OBJECT
public:
    SheetDimmer(QWidget* window, QWidget* sheet);
    static QColor dimColor();
    QRectF sheetRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> m_sheet;
};

// The confirmation dialog: app icon, title, optional description and extra
// content, Cancel ("esc" hint) and one action bound to Return. The action
// does not close the dialog; Cancel runs `onCancel` or closes it.
class AlertView : public QWidget {
    Q_OBJECT
public:
    AlertView(const QString& title, const std::optional<QString>& description, AlertAction action,
              std::function<void()> onCancel = {}, QWidget* content = nullptr, QWidget* parent = nullptr);

    AlertButton* cancelButton() const { return m_cancel; }
    AlertButton* actionButton() const { return m_action; }
    class QLabel* titleLabel() const { return m_title; }
    class QLabel* descriptionLabel() const { return m_description; }

    // Shows the alert as a modal sheet over `parent`'s window, which is dimmed
    // meanwhile; the dialog owns it. Escape runs Cancel.
    static QDialog* present(AlertView* alert, QWidget* parent);
    static QColor sheetBorderColor();

signals:
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class QLabel* m_title;
    class QLabel* m_description = nullptr;
    AlertButton* m_cancel;
    AlertButton* m_action;
};
