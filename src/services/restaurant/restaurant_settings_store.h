#pragma once

#include "models/restaurant_settings.h"

namespace velmo {

class SettingsStore;

// Where a device keeps the restaurant's details: the settings store, under
// "restaurant/" ("name", "address", "phone", "email", "description",
// "banner_image", "logo_image", "updated_at"). The kiosk's copy is the one
// the installation uses.
namespace restaurant_settings {

// What is stored; texts never saved are empty.
RestaurantSettings load(const SettingsStore &store);
RestaurantSettings load();
// Writes every key of the record.
void save(SettingsStore &store, const RestaurantSettings &settings);
void save(const RestaurantSettings &settings);

// The settings key of a record field ("bannerImage" → "restaurant/banner_image").
QString keyOf(const QString &field);

} // namespace restaurant_settings

} // namespace velmo
