#pragma once

#include "Data/Cloud/LiveDocuments.h"
#include "Utilities/KeychainHelper.h"

// The user's record in "users" (merged, its recovery code encrypted with the
// e-mail password kept in the keychain, or left out), the day summary in
// "daySummaries" (text encrypted with the recovery code) and the shared
// service keys of "apiKeys" (read only). Neither codes, passwords, keys nor
// summary texts reach a message.
class LiveUserInfoFirestoreClient final : public UserInfoFirestoreClient {
public:
    LiveUserInfoFirestoreClient(LiveDocuments documents, KeychainHelper keychain);

    QCoro::Task<> saveUserInfo(UserInfo userInfo) override;
    QCoro::Task<> saveRecoveryCode() override;
    QCoro::Task<FetchedUserInfo> fetchUserInfo() override;
    Registration addListener(ChangeHandler<UserInfo> handler) override;

    QCoro::Task<DaySummary> fetchDaySummary() override;
    QCoro::Task<> saveDaySummary(DaySummary summary) override;
    QCoro::Task<> markDaySummarySeen() override;
    QCoro::Task<std::optional<ApiKey>> fetchApiKey(QString id) override;

    static cloud::FieldMap encode(const UserInfo& userInfo);
    // The user's recovery code encrypted with their e-mail password, for
    // their document; none (and logged) when either is missing.
    QCoro::Task<std::optional<QString>> encryptedRecoveryCode(QString uid) const;
    // The merge of the record into the document of `uid`, with the code as given.
    static cloud::OutboxEntry entryOf(UserInfo userInfo, const QString& uid, std::optional<QString> encryptedCode);
    const LiveDocuments& documents() const { return m_documents; }
    static UserInfo decode(const cloud::FieldMap& fields);
    static cloud::FieldMap encode(const DaySummary& summary);
    // Only "onThisDay" is required.
    static DaySummary decodeDaySummary(const cloud::FieldMap& fields);
    // Greeting, "on this day", meetings, classes and the events' titles and
    // descriptions; all or nothing, and nothing when already in that state.
    static void encrypt(DaySummary& summary, const QString& recoveryCode);
    static void decrypt(DaySummary& summary, const QString& recoveryCode);

private:
    QCoro::Task<std::optional<QString>> password(QString uid) const;
    // Makes the code decrypted from the record the sign-in's and the
    // keychain's, once it opens the account's encrypted data (or there is
    // none to open); false when it does not.
    QCoro::Task<bool> keepRecoveryCode(QString uid, QString code) const;

    LiveDocuments m_documents;
    KeychainHelper m_keychain;
};
