#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

class QSettings;

// The user defaults: settings in ~/.config/velbin/velbin.conf that keep their
// type across restarts (a double reads back as a double, not as text). The
// type of each key is kept beside it in the "_types" group; only the types
// SettingsText keeps are read or written (a file naming any other reads as
// absent). The file and its folder are the user's alone. Safe to use from any
// thread; valueChanged is emitted on the writing thread.
class TypedSettings : public QObject {
    Q_OBJECT
public:
    // The settings of the current settings file (a test gets its own).
    static TypedSettings& instance();

    explicit TypedSettings(const QString& path, QObject* parent = nullptr);
    ~TypedSettings() override;

    // The stored value with its stored type; nullopt when absent or unreadable.
    std::optional<QVariant> value(const QString& key) const;
    // A value of a type that is not kept is not written (logged).
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    bool contains(const QString& key) const;
    // Every key in the file, without the types group.
    QStringList keys() const;
    QString path() const;

signals:
    void valueChanged(const QString& key);

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};
