#include "Data/Cloud/CollectionClients.h"

#include "Arch/Dependencies.h"

FirestoreError::FirestoreError(Case which)
    : std::runtime_error([which] {
          switch (which) {
          case Case::decodingError:
              return "FirestoreError.decodingError";
          case Case::encryptionError:
              return "FirestoreError.encryptionError";
          case Case::noRecoveryCode:
              return "FirestoreError.noRecoveryCode";
          }
          return "FirestoreError";
      }()),
      m_case(which)
{
}

QCoro::Task<> OfflineCollectionClients::saveSection(ProjectSection) { co_return; }
QCoro::Task<> OfflineCollectionClients::deleteSection(QString) { co_return; }
QCoro::Task<> OfflineCollectionClients::saveProject(Project) { co_return; }
QCoro::Task<> OfflineCollectionClients::deleteProject(QString) { co_return; }
QCoro::Task<> OfflineCollectionClients::saveArea(Area) { co_return; }
QCoro::Task<> OfflineCollectionClients::deleteArea(QString) { co_return; }
QCoro::Task<> OfflineCollectionClients::savePetStore(PetStore) { co_return; }
QCoro::Task<> OfflineCollectionClients::deletePetStore(QString) { co_return; }
QCoro::Task<> OfflineCollectionClients::saveUserInfo(UserInfo) { co_return; }

namespace {
QCoro::Task<> unimplemented(const char* name)
{
    arch::unimplemented(QStringLiteral("firestoreClient.") + QLatin1String(name));
    co_return;
}
} // namespace

QCoro::Task<> UnimplementedCollectionClients::saveSection(ProjectSection) { return unimplemented("projectSectionClient.saveSection"); }
QCoro::Task<> UnimplementedCollectionClients::deleteSection(QString) { return unimplemented("projectSectionClient.deleteSection"); }
QCoro::Task<> UnimplementedCollectionClients::saveProject(Project) { return unimplemented("projectClient.saveProject"); }
QCoro::Task<> UnimplementedCollectionClients::deleteProject(QString) { return unimplemented("projectClient.deleteProject"); }
QCoro::Task<> UnimplementedCollectionClients::saveArea(Area) { return unimplemented("areaClient.saveArea"); }
QCoro::Task<> UnimplementedCollectionClients::deleteArea(QString) { return unimplemented("areaClient.deleteArea"); }
QCoro::Task<> UnimplementedCollectionClients::savePetStore(PetStore) { return unimplemented("petClient.savePetStore"); }
QCoro::Task<> UnimplementedCollectionClients::deletePetStore(QString) { return unimplemented("petClient.deletePetStore"); }
QCoro::Task<> UnimplementedCollectionClients::saveUserInfo(UserInfo) { return unimplemented("userClient.saveUserInfo"); }
