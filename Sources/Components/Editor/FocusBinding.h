#pragma once

#include <QObject>
#include <QString>

// The focus value of one editor panel: the key of the field that holds the
// keyboard focus, or none (empty). Fields of any key type register under the
// key's text (for EditorField its raw text).
class FocusBinding : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QString value() const { return m_value; }
    bool isFocused(const QString& key) const { return !key.isEmpty() && m_value == key; }
    void setValue(const QString& key)
    {
        if (key == m_value)
            return;
        m_value = key;
        emit valueChanged(m_value);
    }
    void clear() { setValue(QString()); }

signals:
    void valueChanged(const QString& value);

private:
    QString m_value;
};
