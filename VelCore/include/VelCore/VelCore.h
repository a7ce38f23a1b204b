#pragma once

// The library's namespace and version.
namespace VelCore {

inline constexpr const char version[] = "1.0.0";

// Has no effect; safe to call any number of times from any thread.
void initialize();

namespace Models {}
namespace Services {}
namespace Utils {}

} // namespace VelCore

extern "C" {
extern const double VelCoreVersionNumber;
extern const char VelCoreVersionString[];
}
