#pragma once

#include "Data/Cloud/CloudAccount.h"

#include <memory>

class FirebaseAuthClient;

// The account the document clients see, read from the sign-in state at each
// call: the current user's id and ID token (refreshed by the account layer
// before it expires, or when asked), the recovery code from the keychain, and
// a restored code handed back to the sign-in state. Nobody signed in, or a
// token that cannot be had, gives empty credentials.
CloudAccount cloudAccountOf(std::shared_ptr<FirebaseAuthClient> client);
