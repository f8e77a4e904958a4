#pragma once

#include <QString>

namespace velmo {

// The restaurant's currency code, "DZD": the one suffix of every amount.
QString currencyCode();

// An amount as the restaurant shows and prints it: two decimals, a full stop,
// no grouping, then " DZD" (1250 gives "1250.00 DZD"). A value that is not a
// number gives "NaN DZD", an infinite one "Infinity DZD" or "-Infinity DZD",
// and a magnitude of 10^21 or more the exponent form.
QString formatPrice(double amount);

// The same without the currency suffix.
QString formatAmountNumber(double amount);

// An amount rounded to a whole number (halves away from zero), then " DZD":
// 449.6 gives "450 DZD", 0.4 gives "0 DZD". For labels too small for
// decimals (chart bars).
QString formatWholePrice(double amount);

} // namespace velmo
