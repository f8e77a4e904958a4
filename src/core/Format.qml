pragma Singleton
import QtQuick
import VelmoPlatform

// Amounts and order numbers as the restaurant shows them, by the same rules
// as the printed tickets.
QtObject {
    // Two decimals and " DZD"; an absent amount shows as 0.00 DZD.
    function price(amount) {
        return Formats.price(amount === undefined || amount === null ? 0 : Number(amount))
    }
    // Rounded to a whole number, then " DZD" (chart labels).
    function wholePrice(amount) {
        return Formats.wholePrice(amount === undefined || amount === null ? 0 : Number(amount))
    }
    // A line's chosen options as one small text in the customer's language,
    // supplements shown: "Grande, Cheddar (+100.00 DZD)".
    function chosenOptions(options) {
        return (options ?? []).map(o => I18n.name(o) + (o.priceDelta > 0 ? " (+" + price(o.priceDelta) + ")" : ""))
                              .join(", ")
    }
    // The short number of the day of an order (its JSON form), else the part
    // of its id after the last "_".
    function orderNumber(order) {
        return order ? Formats.displayNumber(order) : ""
    }
}
