#pragma once
// The application's title and version, shown in the main window's caption.

namespace qmx {

inline constexpr char AppTitle[] = "QMX920";
inline constexpr int AppVersionMajor = QMX_VERSION_MAJOR;
inline constexpr int AppVersionMinor = QMX_VERSION_MINOR;

} // namespace qmx
