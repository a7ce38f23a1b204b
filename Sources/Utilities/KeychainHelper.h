#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <string>

struct ApiKey;

// The secret items of the user's keychain: text stored under an item name.
// Items live in the local secret service only; nothing is synchronised.
struct KeychainStore {
    // The item's text; nullopt when there is no item or its data is not UTF-8
    // text. Throws KeychainHelper::KeychainError when the keychain fails.
    std::function<QCoro::Task<std::optional<QString>>(QString name)> read;
    // Stores or replaces the item; throws KeychainHelper::KeychainError on failure.
    std::function<QCoro::Task<void>(QString name, QString text)> write;
    // Deletes the item; a missing item is no error.
    std::function<QCoro::Task<void>(QString name)> remove;

    // The secret service under the service name "com.velbin", never with a
    // plain-text fallback. Its jobs run in order on a thread of their own.
    static KeychainStore secretService();
    // Starts reading the secret service's item now; the next read of it
    // through `secretService()` takes this result unless this process wrote
    // or deleted the item in between or the result is more than a few
    // seconds old. `then`, given the text read, names further items to read
    // ahead the same way (it runs on the keychain's thread).
    static void readAhead(const QString& name, std::function<QStringList(const QString& text)> then = {});
    // After the user dismissed an unlock prompt, reads fail without asking
    // again; the next read from here on may ask.
    static void askToUnlockAgain();
    // Items kept in this process only.
    static KeychainStore inMemory();
};

struct KeychainStoreProvider {
    using Value = KeychainStore;
    static Value liveValue() { return KeychainStore::secretService(); }
    static Value testValue() { return KeychainStore::inMemory(); }
    static Value previewValue() { return KeychainStore::inMemory(); }
};

// Reads, writes and deletes the recovery code, service keys and passwords in
// the keychain it was made with. Operations keep their own copy of the store,
// so a helper may go before they end.
class KeychainHelper {
public:
    // Over the keychain of the current dependency scope.
    KeychainHelper();
    explicit KeychainHelper(KeychainStore store);

    class KeychainError : public std::exception {
    public:
        enum class Kind { unknown, noApiKey, noPassword, noRecoveryCode };

        static KeychainError unknown(qint32 status, QString detail = QString());
        static KeychainError noApiKey() { return KeychainError(Kind::noApiKey, 0, QString()); }
        static KeychainError noPassword() { return KeychainError(Kind::noPassword, 0, QString()); }
        static KeychainError noRecoveryCode() { return KeychainError(Kind::noRecoveryCode, 0, QString()); }

        Kind kind() const { return m_kind; }
        // The keychain's status for `unknown`; 0 otherwise.
        qint32 status() const { return m_status; }
        QString localizedDescription() const;
        const char* what() const noexcept override { return m_what.c_str(); }

        bool operator==(const KeychainError& other) const { return m_kind == other.m_kind && m_status == other.m_status; }

    private:
        KeychainError(Kind kind, qint32 status, QString detail);
        Kind m_kind;
        qint32 m_status;
        QString m_detail;
        std::string m_what;
    };

    static QString recoveryCodeItem(const QString& userID) { return QStringLiteral("RecoveryCode-") + userID; }

    // Reads throw `missingError` (or the kind named) when there is no item.
    QCoro::Task<QString> get(QString name, KeychainError missingError) const;
    QCoro::Task<QString> getApiKey(QString name) const;
    QCoro::Task<QString> getPassword(QString name) const;
    QCoro::Task<QString> getRecoveryCode(QString userID) const;

    // Writes replace an existing item and throw when the keychain refuses.
    QCoro::Task<void> save(QString text, QString name) const;
    QCoro::Task<void> saveApiKey(ApiKey apiKey) const;
    QCoro::Task<void> savePassword(QString password, QString name) const;
    QCoro::Task<void> saveRecoveryCode(QString recoveryCode, QString userID) const;

    // Deleting a missing item is no error.
    QCoro::Task<void> deletePassword(QString name) const;
    QCoro::Task<void> deleteRecoveryCode(QString userID) const;

private:
    KeychainStore m_store;
};
