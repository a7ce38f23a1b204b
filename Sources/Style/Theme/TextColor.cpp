#include "Style/Theme/TextColor.h"

#include <QEvent>
#include <QWidget>

namespace Theme {

namespace {

// Sets the widget's text colour again whenever its palette changes.
class TextColorFollower : public QObject {
public:
    static inline const QString name = QStringLiteral("schemeTextColor");

    explicit TextColorFollower(QWidget* widget) : QObject(widget), m_widget(widget)
    {
        setObjectName(name);
        widget->installEventFilter(this);
    }

    void follow(std::function<QColor()> color, const QList<QPalette::ColorRole>& roles)
    {
        m_color = std::move(color);
        m_roles = roles;
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Shown too: a colour may depend on where the widget was put after it was made.
        if (watched == m_widget && (event->type() == QEvent::PaletteChange || event->type() == QEvent::Show))
            apply();
        return false;
    }

private:
    void apply()
    {
        QPalette palette = m_widget->palette();
        const QColor color = m_color();
        for (QPalette::ColorRole role : m_roles)
            palette.setColor(role, color);
        // An unchanged palette sends no change: the filter does not call itself again.
        m_widget->setPalette(palette);
    }

    QWidget* m_widget;
    std::function<QColor()> m_color;
    QList<QPalette::ColorRole> m_roles;
};

} // namespace

void colorText(QWidget* widget, std::function<QColor()> color, const QList<QPalette::ColorRole>& roles)
{
    // Found by name: the follower has no meta-object of its own to be cast to.
    auto* follower = static_cast<TextColorFollower*>(
        widget->findChild<QObject*>(TextColorFollower::name, Qt::FindDirectChildrenOnly));
    if (!follower)
        follower = new TextColorFollower(widget);
    follower->follow(std::move(color), roles);
}

} // namespace Theme
