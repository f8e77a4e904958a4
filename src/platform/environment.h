#pragma once

#include <QString>
#include <optional>

namespace velmo::env {

// Variables are read from the process environment at every call: never
// cached, never written. An absent variable and an empty one differ.
std::optional<QString> value(const char *name);

inline constexpr const char *kDeviceRole = "DEVICE_ROLE";
inline constexpr const char *kDeviceId = "DEVICE_ID";
inline constexpr const char *kKioskMode = "KIOSK_MODE";
inline constexpr const char *kDataDir = "VELMO_DATA_DIR";
inline constexpr const char *kScanSubnets = "VELMO_SCAN_SUBNETS";
inline constexpr const char *kPrinterProbeAddresses = "VELMO_PRINTER_PROBE_ADDRESSES";

} // namespace velmo::env
