#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

// The user defaults: settings in ~/.config/velbin/velbin.conf that keep their
// type across restarts (a double reads back as a double, not as text). The
// type of each key is kept beside it in the "_types" group.
class TypedSettings : public QObject {
    Q_OBJECT
public:
    // The settings of the current settings file (a test gets its own).
    static TypedSettings& instance();

    explicit TypedSettings(const QString& path, QObject* parent = nullptr);
    ~TypedSettings() override;

    // The stored value with its stored type; nullopt when absent or unreadable.
    std::optional<QVariant> value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    bool contains(const QString& key) const;
    QString path() const;

signals:
    void valueChanged(const QString& key);

private:
    std::unique_ptr<QSettings> m_settings;
};
