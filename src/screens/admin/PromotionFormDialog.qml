import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmo

// The form that creates or edits a promotion (English texts). Checked only
// when the save button is pressed: the messages appear under their fields
// and the dialog stays open; a valid form is handed to the controller and
// the dialog closes (the outcome comes in the page's message bar). An edit
// keeps the promotion's codes, switch and use count. The dates are days: the
// promotion runs from the start day's 00:00 to the end of the end day.
Dialog {
    id: dialog

    required property var controller
    // The edited promotion's id; empty for a new one.
    property string promotionId
    property string type: "percentage"
    property string scope: "universal"
    property string categoryId
    property string productId
    // ISO-8601 texts: the start day's 00:00 and the end day's last instant
    // (or the stored ones while they are not changed).
    property string startDate
    property string endDate
    readonly property alias datePicker: datePicker
    readonly property var types: ["percentage", "fixedAmount", "buyOneGetOne", "freeShipping"]

    function load(promotion) {
        const form = promotion ? controller.editForm(promotion) : controller.newForm()
        promotionId = promotion ? promotion.id : ""
        nameField.text = form.name
        descriptionField.text = form.description
        type = form.type
        typeBox.currentIndex = Math.max(0, types.indexOf(form.type))
        valueField.text = form.value
        usageLimitField.text = form.usageLimit
        scope = form.scope
        categoryId = form.categoryId
        productId = form.productId
        startDate = form.startDate
        endDate = form.endDate
        showErrors({})
    }
    function values() {
        return {
            name: nameField.text, description: descriptionField.text, type: type,
            value: valueField.text, usageLimit: usageLimitField.text, scope: scope,
            categoryId: categoryId, productId: productId, startDate: startDate, endDate: endDate
        }
    }
    function showErrors(errors) {
        nameError.text = errors.name || ""
        descriptionError.text = errors.description || ""
        valueError.text = errors.value || ""
        categoryError.text = errors.category || ""
        productError.text = errors.product || ""
        endDateError.text = errors.endDate || ""
        usageLimitError.text = errors.usageLimit || ""
    }
    function savePromotion() {
        const errors = controller.save(values(), promotionId)
        showErrors(errors)
        if (Object.keys(errors).length === 0)
            close()
        else
            Qt.callLater(revealFirstError)
    }
    // Scrolls the form to the first message, so that a refused form never
    // looks as if nothing happened.
    function revealFirstError() {
        // The messages just shown take their places first.
        form.ensurePolished()
        for (const label of [nameError, descriptionError, valueError, categoryError, productError,
                             endDateError, usageLimitError]) {
            if (label.visible) {
                // The message and its field above it.
                const top = label.mapToItem(form, 0, 0).y - 60
                const bottom = top + 60 + label.height + 12
                let y = formFlick.contentY
                if (top < y)
                    y = top
                else if (bottom > y + formFlick.height)
                    y = bottom - formFlick.height
                formFlick.contentY = Math.max(0, Math.min(y, formFlick.contentHeight - formFlick.height))
                return
            }
        }
    }

    objectName: "promotionFormDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 560, Math.max(480, ResponsiveHelper.w(620)))
    height: Math.min(implicitHeight, parent ? parent.height - 32 : implicitHeight)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: Math.max(16, ResponsiveHelper.w(24))
    title: promotionId === "" ? "Create Promotion" : "Edit Promotion"
    Material.theme: Material.Light
    Material.accent: AppTheme.primary
    Material.primary: AppTheme.primary

    header: Label {
        objectName: "formTitle"
        text: dialog.title
        padding: dialog.padding
        bottomPadding: 0
        color: AppTheme.slate
        font.pixelSize: Math.max(19, ResponsiveHelper.sp(26))
        font.bold: true
    }

    component FieldLabel: Label {
        Layout.fillWidth: true
        Layout.topMargin: 6
        color: AppTheme.grey
        font.pixelSize: Math.max(13, ResponsiveHelper.sp(15))
    }
    component FieldError: Label {
        Layout.fillWidth: true
        visible: text !== ""
        color: AppTheme.red
        font.pixelSize: Math.max(12, ResponsiveHelper.sp(14))
        wrapMode: Text.Wrap
    }

    contentItem: Flickable {
        id: formFlick

        implicitHeight: form.implicitHeight
        contentHeight: form.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form

            width: parent.width
            spacing: 4

            FieldLabel { text: "Promotion Name" }
            TextField {
                id: nameField

                objectName: "nameField"
                Layout.fillWidth: true
            }
            FieldError { id: nameError; objectName: "nameError" }

            FieldLabel { text: "Description" }
            TextArea {
                id: descriptionField

                objectName: "descriptionField"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(72, font.pixelSize * 3 * 1.5 + topPadding + bottomPadding)
                wrapMode: TextEdit.Wrap
            }
            FieldError { id: descriptionError; objectName: "descriptionError" }

            FieldLabel { text: "Promotion Type" }
            ComboBox {
                id: typeBox

                objectName: "typeBox"
                Layout.fillWidth: true
                model: dialog.types
                onActivated: index => dialog.type = dialog.types[index]
            }

            FieldLabel {
                objectName: "valueLabel"
                text: dialog.type === "percentage" ? "Percentage (%)"
                                                   : "Amount (" + dialog.controller.currency + ")"
            }
            TextField {
                id: valueField

                objectName: "valueField"
                Layout.fillWidth: true
                inputMethodHints: Qt.ImhFormattedNumbersOnly
            }
            FieldError { id: valueError; objectName: "valueError" }

            Label {
                Layout.topMargin: 8
                text: "Promotion Scope:"
                color: AppTheme.slate
                font.bold: true
            }
            RadioButton {
                objectName: "scopeUniversal"
                text: "Universal (All Products)"
                checked: dialog.scope === "universal"
                onClicked: {
                    dialog.scope = "universal"
                    dialog.categoryId = ""
                    dialog.productId = ""
                }
            }
            RadioButton {
                objectName: "scopeCategory"
                text: "Category Specific"
                checked: dialog.scope === "category"
                onClicked: {
                    dialog.scope = "category"
                    dialog.productId = ""
                }
            }
            RadioButton {
                objectName: "scopeProduct"
                text: "Product Specific"
                checked: dialog.scope === "product"
                onClicked: {
                    dialog.scope = "product"
                    dialog.categoryId = ""
                }
            }
            ComboBox {
                id: categoryBox

                objectName: "categoryBox"
                Layout.fillWidth: true
                visible: dialog.scope === "category"
                model: dialog.controller.categories
                textRole: "name"
                valueRole: "id"
                currentIndex: model.findIndex(c => c.id === dialog.categoryId)
                displayText: currentIndex < 0 ? "Select Category" : currentText
                onActivated: {
                    dialog.categoryId = currentValue
                    categoryError.text = ""
                }
            }
            FieldError { id: categoryError; objectName: "categoryError" }
            ComboBox {
                id: productBox

                objectName: "productBox"
                Layout.fillWidth: true
                visible: dialog.scope === "product"
                model: dialog.controller.products
                textRole: "name"
                valueRole: "id"
                currentIndex: model.findIndex(p => p.id === dialog.productId)
                displayText: currentIndex < 0 ? "Select Product" : currentText
                onActivated: {
                    dialog.productId = currentValue
                    productError.text = ""
                }
            }
            FieldError { id: productError; objectName: "productError" }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 6
                spacing: 12

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1

                    FieldLabel { text: "Start Date" }
                    Button {
                        objectName: "startDateButton"
                        Layout.fillWidth: true
                        flat: true
                        icon.source: AdminIcons.url("calendar", AppTheme.primary)
                        text: dialog.controller.dayText(dialog.startDate) || dialog.startDate
                        onClicked: datePicker.choose("start", dialog.controller.today(0),
                                                     dialog.controller.today(365), dialog.startDate)
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1

                    FieldLabel { text: "End Date" }
                    Button {
                        objectName: "endDateButton"
                        Layout.fillWidth: true
                        flat: true
                        icon.source: AdminIcons.url("calendar", AppTheme.primary)
                        text: dialog.controller.dayText(dialog.endDate) || dialog.endDate
                        onClicked: datePicker.choose("end", dialog.controller.dayText(dialog.startDate),
                                                     dialog.controller.today(365), dialog.endDate)
                    }
                }
            }
            FieldError { id: endDateError; objectName: "endDateError" }

            FieldLabel { text: "Usage Limit (Optional)" }
            TextField {
                id: usageLimitField

                objectName: "usageLimitField"
                Layout.fillWidth: true
                placeholderText: "Leave empty for unlimited"
                inputMethodHints: Qt.ImhDigitsOnly
            }
            FieldError { id: usageLimitError; objectName: "usageLimitError" }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "formCancelButton"
            text: "Cancel"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "formSaveButton"
            text: dialog.promotionId === "" ? "Create" : "Update"
            highlighted: true
            onClicked: dialog.savePromotion()
        }
    }

    PromotionDatePicker {
        id: datePicker

        // Which date the picker is choosing: "start" or "end".
        property string target

        function choose(which, first, last, current) {
            target = which
            show(first, last, dialog.controller.dayText(current))
        }

        onPicked: day => {
            // A promotion runs from its start day's 00:00 to the end of
            // its end day.
            if (target === "start")
                dialog.startDate = dialog.controller.startOfDay(day)
            else
                dialog.endDate = dialog.controller.endOfDay(day)
            endDateError.text = ""
        }
    }
}
