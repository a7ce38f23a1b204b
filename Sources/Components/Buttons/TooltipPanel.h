#pragma once

#include <QKeySequence>
#include <QWidget>

#include <optional>

// The tooltip of an icon button: title, the real key sequence of its shortcut
// and an optional description, on the dark overlay surface. A frameless
// window that never takes the focus.
class TooltipPanel : public QWidget {
    Q_OBJECT
public:
    TooltipPanel(const QString& text, const std::optional<QString>& description,
                 const std::optional<QKeySequence>& shortcut);

    QString text() const { return m_text; }
    std::optional<QString> description() const { return m_description; }
    // The shortcut as shown, e.g. "Ctrl+Shift+N"; empty without one.
    QString shortcutText() const;

    QSize sizeHint() const override;
    // The panel's rounded outline as a window mask.
    static QRegion roundedMask(const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF descriptionRect() const;

    QString m_text;
    std::optional<QString> m_description;
    std::optional<QKeySequence> m_shortcut;
};
