#pragma once

// Registers the images, animations and icon table of this library (a static
// library's resources are not registered on their own).
void initStyleResources();
