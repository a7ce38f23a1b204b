#include "cloud-emulator/CloudEmulator.h"

// The document database: projects/{project}/databases/(default)/documents...
void installDocumentRoutes(CloudEmulator&)
{
}
