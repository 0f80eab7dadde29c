#pragma once
// The settings file's name: bare, so it is resolved against the working
// directory at each open.
namespace nimbrel {

inline constexpr char kSettingsFileName[] = "nimbrel.dat";

} // namespace nimbrel
