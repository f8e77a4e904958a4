#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class AppState;
class DatabaseService;

// What a scanned or typed code means on the kiosk, the same on the menu and
// at checkout: a product's barcode first; otherwise a promotion, looked up by
// its five-character code when the code has exactly 5 characters and by its
// barcode for any other length. An accepted promotion becomes the visit's
// promotion (its use is counted when an order is stored with it); a refused
// one changes nothing. "buyOneGetOne" and "freeShipping" promotions give no
// discount at the kiosk and are refused as not available here.
//
// What follows a product depends on the screen: the menu lets the customer
// choose the quantity in the product dialog (productFound), the checkout
// puts one piece in the cart at once (addProductsToCart), with its default
// options, or, when those leave a required choice open, nothing but a
// warning to choose it in the menu. Results are told
// in the customer's language (LocaleService's, when the code arrives; a
// product by its name in that language), through message(text, kind) with
// kind "success" (green), "error" (red) or "warning" (orange).
class ScannedCodeHandler : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmo::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    // True at checkout: a product's code puts one piece in the cart.
    Q_PROPERTY(bool addProductsToCart READ addProductsToCart WRITE setAddProductsToCart NOTIFY
                   addProductsToCartChanged)

public:
    explicit ScannedCodeHandler(QObject *parent = nullptr);

    // The database read; DatabaseService::instance() unless set (tests).
    void setDatabase(DatabaseService *database) { m_database = database; }

    AppState *appState() const { return m_appState; }
    void setAppState(AppState *state);
    bool addProductsToCart() const { return m_addToCart; }
    void setAddProductsToCart(bool add);

    // Looks the code up and acts on it. A failed read is told as a red
    // message (the code then found nothing).
    Q_INVOKABLE void handleCode(const QString &code);

signals:
    void appStateChanged();
    void addProductsToCartChanged();
    // A product's barcode, on the menu: its record (the menu's product
    // fields).
    void productFound(const QVariantMap &product);
    void message(const QString &text, const QString &kind);

private:
    DatabaseService &database() const;

    DatabaseService *m_database = nullptr;
    QPointer<AppState> m_appState;
    bool m_addToCart = false;
};

} // namespace velmo
