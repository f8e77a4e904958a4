#pragma once

#include "models/product_options.h"

#include <QString>

// How an order line's chosen options read under the line, on the tickets and
// on the kitchen's cards alike: a mark that says what the option is, then its
// French name.
namespace velmo::option_lines {

// "> " for a part of a meal, "- " for a removal, "+ " for any other option.
QString mark(const ChosenOption &option);

// "+ Cheddar", "> Frites", "- Sans oignons": the mark and the French name.
QString customerText(const ChosenOption &option);

// The same with a removal in capitals, so that the cooks cannot miss it:
// "- SANS OIGNONS".
QString kitchenText(const ChosenOption &option);

} // namespace velmo::option_lines
