#include "Data/Cloud/CollectionClients.h"

#include "Arch/Dependencies.h"
#include "Data/Cloud/TaskFirestoreClient.h"

// The base class is built before m_case, so the message is worked out from the parameter by a
// lambda called on the spot.
FirestoreError::FirestoreError(Case which)
    : std::runtime_error([which] {
          // Has no default label, so compilers that check enum switches can point out a case added
          // later without a message.
          switch (which) {
          case Case::decodingError:
              return "FirestoreError.decodingError";
          case Case::encryptionError:
              return "FirestoreError.encryptionError";
          case Case::noRecoveryCode:
              return "FirestoreError.noRecoveryCode";
          }
          // Reached only by a value outside the enum, so the lambda returns a string on every
          // path.
          return "FirestoreError";
      }()),
      m_case(which)
{
}

// The co_return makes each of these a coroutine, so the caller gets an already finished task that
// can be awaited as usual.
QCoro::Task<> OfflineCollectionClients::saveSection(ProjectSection) { co_return; }
QCoro::Task<> OfflineCollectionClients::deleteSection(QString) { co_return; }
QCoro::Task<> OfflineCollectionClients::saveProject(Project) { co_return; }
QCoro::Task<> OfflineCollectionClients::deleteProject(QString) { co_return; }
QCoro::Task<> OfflineCollectionClients::saveArea(Area) { co_return; }
QCoro::Task<> OfflineCollectionClients::deleteArea(QString) { co_return; }
QCoro::Task<> OfflineCollectionClients::savePetStore(PetStore) { co_return; }
QCoro::Task<> OfflineCollectionClients::deletePetStore(QString) { co_return; }
QCoro::Task<> OfflineCollectionClients::saveUserInfo(UserInfo) { co_return; }
QCoro::Task<> OfflineCollectionClients::saveRecoveryCode() { co_return; }
// An empty list looks the same as a user without sections, so callers cannot tell offline from
// empty by the result.
QCoro::Task<QList<ProjectSection>> OfflineCollectionClients::fetchSections() { co_return {}; }
// The handler is dropped and the registration is null, so a caller must check it before calling
// remove().
Registration OfflineCollectionClients::addListener(ChangeHandler<ProjectSection>) { return nullptr; }
QCoro::Task<QList<Project>> OfflineCollectionClients::fetchProjects() { co_return {}; }
Registration OfflineCollectionClients::addListener(ChangeHandler<Project>) { return nullptr; }
QCoro::Task<QList<Area>> OfflineCollectionClients::fetchAreas() { co_return {}; }
Registration OfflineCollectionClients::addListener(ChangeHandler<Area>) { return nullptr; }
QCoro::Task<std::optional<PetStore>> OfflineCollectionClients::fetchPetStore() { co_return std::nullopt; }
Registration OfflineCollectionClients::addListener(ChangeHandler<PetStore>) { return nullptr; }
// The default status is notFound, so offline reads like a user who has no document yet, and no
// recovery code is given.
QCoro::Task<FetchedUserInfo> OfflineCollectionClients::fetchUserInfo() { co_return FetchedUserInfo{}; }
Registration OfflineCollectionClients::addListener(ChangeHandler<UserInfo>) { return nullptr; }
// Fails rather than giving an empty summary, in keeping with the interface, which throws when
// there is none.
QCoro::Task<DaySummary> OfflineCollectionClients::fetchDaySummary()
{
    // Because this is a coroutine, the exception is held in the task and comes out where the
    // caller awaits it, not at the call.
    throw TaskFirestoreClientError(TaskFirestoreClientError::error, QStringLiteral("Error fetching day summary: document not found."));
    // Never reached, but it is what makes the function a coroutine; without it the throw would
    // leave the call directly.
    co_return DaySummary();
}
QCoro::Task<> OfflineCollectionClients::saveDaySummary(DaySummary) { co_return; }
QCoro::Task<> OfflineCollectionClients::markDaySummarySeen() { co_return; }
// None is the interface's answer for a key that does not exist, so callers need no separate
// offline case.
QCoro::Task<std::optional<ApiKey>> OfflineCollectionClients::fetchApiKey(QString) { co_return std::nullopt; }

namespace {
// Puts the common prefix before the name: "areaClient.saveArea" is reported as
// "firestoreClient.areaClient.saveArea".
void report(const char* name)
{
    arch::unimplemented(QStringLiteral("firestoreClient.") + QLatin1String(name));
}
// QCoro tasks start running at the call, so the report is made even if the caller never awaits the
// task. Only the pointer is kept, which is fine for the string literals passed here.
QCoro::Task<> unimplemented(const char* name)
{
    report(name);
    co_return;
}
// The same for calls with a result; T must be default constructible, and the caller gets its empty
// value after the report.
template <typename T>
QCoro::Task<T> unimplementedValue(const char* name)
{
    report(name);
    co_return T{};
}
} // namespace

// These methods are not coroutines themselves; they hand on the helper's task. The name is written
// out by hand, so it has to be changed along with the method.
QCoro::Task<> UnimplementedCollectionClients::saveSection(ProjectSection) { return unimplemented("projectSectionClient.saveSection"); }
QCoro::Task<> UnimplementedCollectionClients::deleteSection(QString) { return unimplemented("projectSectionClient.deleteSection"); }
QCoro::Task<> UnimplementedCollectionClients::saveProject(Project) { return unimplemented("projectClient.saveProject"); }
QCoro::Task<> UnimplementedCollectionClients::deleteProject(QString) { return unimplemented("projectClient.deleteProject"); }
QCoro::Task<> UnimplementedCollectionClients::saveArea(Area) { return unimplemented("areaClient.saveArea"); }
QCoro::Task<> UnimplementedCollectionClients::deleteArea(QString) { return unimplemented("areaClient.deleteArea"); }
QCoro::Task<> UnimplementedCollectionClients::savePetStore(PetStore) { return unimplemented("petClient.savePetStore"); }
QCoro::Task<> UnimplementedCollectionClients::deletePetStore(QString) { return unimplemented("petClient.deletePetStore"); }
QCoro::Task<> UnimplementedCollectionClients::saveUserInfo(UserInfo) { return unimplemented("userClient.saveUserInfo"); }
QCoro::Task<> UnimplementedCollectionClients::saveRecoveryCode() { return unimplemented("userClient.saveRecoveryCode"); }
QCoro::Task<QList<ProjectSection>> UnimplementedCollectionClients::fetchSections() { return unimplementedValue<QList<ProjectSection>>("projectSectionClient.fetchSections"); }
// Listeners return no task, so they report directly and then give a null registration, as the
// offline clients do.
Registration UnimplementedCollectionClients::addListener(ChangeHandler<ProjectSection>) { report("projectSectionClient.addListener"); return nullptr; }
QCoro::Task<QList<Project>> UnimplementedCollectionClients::fetchProjects() { return unimplementedValue<QList<Project>>("projectClient.fetchProjects"); }
Registration UnimplementedCollectionClients::addListener(ChangeHandler<Project>) { report("projectClient.addListener"); return nullptr; }
QCoro::Task<QList<Area>> UnimplementedCollectionClients::fetchAreas() { return unimplementedValue<QList<Area>>("areaClient.fetchAreas"); }
Registration UnimplementedCollectionClients::addListener(ChangeHandler<Area>) { report("areaClient.addListener"); return nullptr; }
QCoro::Task<std::optional<PetStore>> UnimplementedCollectionClients::fetchPetStore() { return unimplementedValue<std::optional<PetStore>>("petClient.fetchPetStore"); }
Registration UnimplementedCollectionClients::addListener(ChangeHandler<PetStore>) { report("petClient.addListener"); return nullptr; }
// After the report the caller sees the default status, notFound, just as with the offline client.
QCoro::Task<FetchedUserInfo> UnimplementedCollectionClients::fetchUserInfo() { return unimplementedValue<FetchedUserInfo>("userClient.fetchUserInfo"); }
Registration UnimplementedCollectionClients::addListener(ChangeHandler<UserInfo>) { report("userClient.addListener"); return nullptr; }
// Unlike the offline client this does not throw; the caller goes on with a default summary once
// the call is reported.
QCoro::Task<DaySummary> UnimplementedCollectionClients::fetchDaySummary() { return unimplementedValue<DaySummary>("userClient.fetchDaySummary"); }
QCoro::Task<> UnimplementedCollectionClients::saveDaySummary(DaySummary) { return unimplemented("userClient.saveDaySummary"); }
QCoro::Task<> UnimplementedCollectionClients::markDaySummarySeen() { return unimplemented("userClient.markDaySummarySeen"); }
QCoro::Task<std::optional<ApiKey>> UnimplementedCollectionClients::fetchApiKey(QString) { return unimplementedValue<std::optional<ApiKey>>("userClient.fetchApiKey"); }
