#pragma once

// Registers with the core what it leaves to the layers above: the user
// defaults behind AppStorageKey (TypedSettings), the folder and the atomic
// writes behind FileStorageKey (the application-support folder), and the
// resolver that lets the framework's theme colours follow the scoped
// `colorManager` dependency. Idempotent; SharedKeys.h runs it before main.
void installStorageProviders();
