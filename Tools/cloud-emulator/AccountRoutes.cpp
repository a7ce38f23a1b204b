#include "cloud-emulator/CloudEmulator.h"

void installAccountRoutes(CloudEmulator& emulator)
{
    emulator.database().exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS accounts ("
        " uid TEXT PRIMARY KEY, email TEXT UNIQUE COLLATE NOCASE, password_hash BLOB, password_salt BLOB,"
        " display_name TEXT, created_at INTEGER NOT NULL, last_login_at INTEGER NOT NULL,"
        " valid_since INTEGER NOT NULL DEFAULT 0, email_verified INTEGER NOT NULL DEFAULT 0)"));
}
