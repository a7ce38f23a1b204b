/*
 * Clients that write nothing: the offline pair finishes at once, while the unimplemented pair
 * first reports the call under its dependency path.
 */
#include "Data/Cloud/AccountFirestoreClients.h"

#include "Arch/Dependencies.h"

QCoro::Task<> OfflinePetStoreFirestoreClient::savePetStore(PetStore)
{
    // Without a co_return the body would not be a coroutine.
    co_return;
}

QCoro::Task<> OfflineUserFirestoreClient::saveUserInfo(UserInfo)
{
    co_return;
}

QCoro::Task<> UnimplementedPetStoreFirestoreClient::savePetStore(PetStore)
{
    arch::unimplemented(QStringLiteral("firestoreClient.petStoreClient.savePetStore"));
    co_return;
}

QCoro::Task<> UnimplementedUserFirestoreClient::saveUserInfo(UserInfo)
{
    arch::unimplemented(QStringLiteral("firestoreClient.userClient.saveUserInfo"));
    co_return;
}
