#pragma once

// The C++ types that QML sees. Process-wide services are singletons owned by
// C++; the router and the start order belong to one screen tree each.

#include "app/router.h"
#include "app/start_order.h"
#include "core/responsive/responsive_helper.h"
#include "services/locale/locale_service.h"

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
