#pragma once

// The C++ types that QML sees. Process-wide services are singletons owned by
// C++; the router and the start order belong to one screen tree each.

#include "app/router.h"
#include "app/start_order.h"
#include "core/responsive/responsive_helper.h"
#include "platform/connectivity.h"
#include "services/barcode/barcode_service.h"
#include "services/printing/receipt_service.h"
#include "services/locale/locale_service.h"
#include "services/staff/staff_data.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace velmo::qml {

template <typename T> T *cppOwned(T *object)
{
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

struct LocaleServiceForeign
{
    Q_GADGET
    QML_FOREIGN(velmo::LocaleService)
    QML_NAMED_ELEMENT(LocaleService)
    QML_SINGLETON
public:
    static velmo::LocaleService *create(QQmlEngine *, QJSEngine *)
    {
        return cppOwned(&velmo::LocaleService::instance());
    }
};

// Screens use the QML singleton ResponsiveHelper (core/responsive), whose
// scaling functions are JavaScript so that bindings follow the window size;
// it reads and feeds this object.
struct ScreenMetricsForeign
{
    Q_GADGET
    QML_FOREIGN(velmo::ResponsiveHelper)
    QML_NAMED_ELEMENT(ScreenMetrics)
    QML_SINGLETON
public:
    static velmo::ResponsiveHelper *create(QQmlEngine *, QJSEngine *)
    {
        return cppOwned(&velmo::ResponsiveHelper::instance());
    }
};

// The scanner service: scan periods (startScanning, stopScanning), the test
// code, and its state. Its actions are installed from C++ (ScanSession).
struct BarcodeServiceForeign
{
    Q_GADGET
    QML_FOREIGN(velmo::BarcodeService)
    QML_NAMED_ELEMENT(BarcodeService)
    QML_SINGLETON
public:
    static velmo::BarcodeService *create(QQmlEngine *, QJSEngine *)
    {
        return cppOwned(&velmo::BarcodeService::instance());
    }
};

// The ticket printing service, for its state (isInitialized); its
// operations are run by screen controllers.
struct ReceiptServiceForeign
{
    Q_GADGET
    QML_FOREIGN(velmo::ReceiptService)
    QML_NAMED_ELEMENT(ReceiptService)
    QML_SINGLETON
public:
    static velmo::ReceiptService *create(QQmlEngine *, QJSEngine *)
    {
        return cppOwned(&velmo::ReceiptService::instance());
    }
};

// The device's network links (hasLink, wired, wireless), for the kiosk's
// offline indicator.
struct ConnectivityForeign
{
    Q_GADGET
    QML_FOREIGN(velmo::Connectivity)
    QML_NAMED_ELEMENT(Connectivity)
    QML_SINGLETON
public:
    static velmo::Connectivity *create(QQmlEngine *, QJSEngine *)
    {
        return cppOwned(&velmo::Connectivity::instance());
    }
};

// What staff screens read and write (their controllers' `data`); made in
// C++ only.
struct StaffDataForeign
{
    Q_GADGET
    QML_FOREIGN(velmo::StaffData)
    QML_NAMED_ELEMENT(StaffData)
    QML_UNCREATABLE("Staff data is made in C++")
};

struct RouterForeign
{
    Q_GADGET
    QML_FOREIGN(velmo::Router)
    QML_NAMED_ELEMENT(Router)
};

struct StartOrderForeign
{
    Q_GADGET
    QML_FOREIGN(velmo::StartOrder)
    QML_NAMED_ELEMENT(StartOrder)
};

} // namespace velmo::qml
