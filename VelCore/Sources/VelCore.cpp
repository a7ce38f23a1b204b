/*
 * Defines an empty initialize() and the library's version number and text.
 */
#include "VelCore/VelCore.h"

void VelCore::initialize() {}

extern "C" {
const double VelCoreVersionNumber = 1.0;
const char VelCoreVersionString[] = "VelCore (Velbin) build 1";
}
