pragma Singleton
import QtQuick

// Amounts as the restaurant shows them: two decimals and " DZD".
QtObject {
    function price(amount) {
        return Number(amount || 0).toFixed(2) + " DZD"
    }
}
