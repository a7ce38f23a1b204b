#pragma once

#include "Data/Cloud/DocumentCoding.h"
#include "Data/Cloud/LiveDocuments.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <exception>

// One collection of records in clear but for their texts, which travel
// encrypted with the recovery code; each document carries its owner's id in
// "userID". Nothing happens while `cloudSync` is off. Messages name ids only.
// `Traits` gives:
//   Value                      the record (its toJson/fromJson, encrypt/decrypt)
//   collection(), keys()       the collection's name and the record's coding
//   neverSaved(id), neverDeleted(id)   the built-in records, never written
//   keepsUndecryptable         a fetched record that does not decrypt is given
//                              as stored (otherwise it fails the fetch)
//   fetchErrorPrefix()         starts the line of a failed listener poll
//   noCode(), deleteFailed(e), decryptFailed(e, id), changed(kind, id)
//                              what is logged of each
template <typename Traits>
class LiveCollection {
public:
    using Value = typename Traits::Value;
    using Kind = typename DocumentChange<Value>::Kind;

    explicit LiveCollection(LiveDocuments documents) : m_documents(std::move(documents)) {}

    // The plain record's document, and back.
    static cloud::FieldMap encode(const Value& value);
    static Value decode(const cloud::FieldMap& fields);

    const LiveDocuments& documents() const { return m_documents; }

protected:
    // Throws FirestoreError::noRecoveryCode when no recovery code is known.
    QCoro::Task<> save(Value value);
    // Failures are logged, never thrown.
    QCoro::Task<> remove(QString id);
    QCoro::Task<QList<Value>> fetch();
    void applied() { m_pulled.applied(); }
    Registration listen(ChangeHandler<Value> handler);

private:
    LiveDocuments m_documents;
    PulledReads m_pulled;
};

struct AreaDocuments {
    using Value = Area;
    static QString collection();
    static const DocumentCoding::Keys& keys();
    static bool neverSaved(const QString& id);
    static bool neverDeleted(const QString&) { return false; }
    static constexpr bool keepsUndecryptable = false;
    static QString fetchErrorPrefix();
    static void noCode();
    static void deleteFailed(const std::exception& error);
    static void decryptFailed(const std::exception& error, const QString& id);
    static void changed(DocumentChange<Area>::Kind, const QString&) {}
};

struct ProjectDocuments {
    using Value = Project;
    static QString collection();
    static const DocumentCoding::Keys& keys();
    static bool neverSaved(const QString& id);
    static bool neverDeleted(const QString& id) { return neverSaved(id); }
    static constexpr bool keepsUndecryptable = true;
    static QString fetchErrorPrefix();
    static void noCode() {}
    static void deleteFailed(const std::exception& error);
    static void decryptFailed(const std::exception& error, const QString& id);
    static void changed(DocumentChange<Project>::Kind kind, const QString& id);
};

struct SectionDocuments {
    using Value = ProjectSection;
    static QString collection();
    static const DocumentCoding::Keys& keys();
    static bool neverSaved(const QString&) { return false; }
    static bool neverDeleted(const QString&) { return false; }
    static constexpr bool keepsUndecryptable = false;
    static QString fetchErrorPrefix();
    static void noCode() {}
    static void deleteFailed(const std::exception& error);
    static void decryptFailed(const std::exception& error, const QString& id);
    static void changed(DocumentChange<ProjectSection>::Kind kind, const QString& id);
};

extern template class LiveCollection<AreaDocuments>;
extern template class LiveCollection<ProjectDocuments>;
extern template class LiveCollection<SectionDocuments>;
