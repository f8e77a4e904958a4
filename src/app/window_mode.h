#pragma once

namespace velmo {

// KIOSK_MODE absent or "kiosk": a full-screen window kept above all others.
// Any other value, the empty text included, gives an ordinary window.
bool kioskWindowMode();

inline constexpr int kWindowedWidth = 1200;
inline constexpr int kWindowedHeight = 800;

} // namespace velmo
