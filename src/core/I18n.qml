pragma Singleton
import QtQuick
import VelmoPlatform

// Customer texts by the current language, for bindings (they follow
// LocaleService): "ar" takes the Arabic text, "en" the English one, any other
// language the French one.
QtObject {
    readonly property string language: LocaleService.currentLocale.split(/[_-]/)[0].toLowerCase()
    readonly property bool rightToLeft: LocaleService.rightToLeft

    // The three-language rule, texts given in the order French, English, Arabic.
    function pick(fr, en, ar) {
        return language === "ar" ? ar : language === "en" ? en : fr
    }
    // A category's or product's name, and a product's description.
    function name(record) {
        return record ? pick(record.nameFr, record.nameEn, record.nameAr) : ""
    }
    function description(record) {
        return record ? pick(record.descriptionFr, record.descriptionEn, record.descriptionAr) : ""
    }
    // A text of the key table (welcome, categories, select_category, ...).
    function key(name) {
        return LocaleService.texts[name] ?? name
    }
}
