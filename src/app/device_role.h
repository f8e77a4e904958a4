#pragma once

#include <QString>
#include <optional>

namespace velmo::role {

// DEVICE_ROLE as it stands now: nullopt when absent, possibly empty.
std::optional<QString> current();

// The role the start order works with: DEVICE_ROLE, or "kiosk" when absent.
// An empty value stays empty (and is then not "kiosk" for the services).
QString forStartOrder();

// True when the device runs the customer kiosk for routing purposes: role
// absent, empty or "kiosk". Such a device never asks for sign-in.
bool isKioskForRouting();

// True when the device is the pickup screen above the counter
// (DEVICE_ROLE "board", or "pickup" as it was called before): one screen,
// no sign-in.
bool isBoard();

// The device identity: DEVICE_ID, or "device_" + the current time in ms.
QString deviceId();

} // namespace velmo::role
