#pragma once

// The visit state and the image service as QML sees them. AppState belongs
// to one screen tree: every QML engine gets its own. ImageService is the one
// process-wide instance.

#include "models/app_state.h"
#include "models/cart_model.h"
#include "services/image/image_service.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace velmo::qml {

struct AppStateForeign
{
    Q_GADGET
    QML_FOREIGN(velmo::AppState)
    QML_NAMED_ELEMENT(AppState)
    QML_SINGLETON
public:
    // A new state for each engine, deleted with it.
    static velmo::AppState *create(QQmlEngine *engine, QJSEngine *)
    {
        auto *state = new velmo::AppState(engine);
        QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
        return state;
    }
};

struct CartModelForeign
{
    Q_GADGET
    QML_FOREIGN(velmo::CartModel)
    QML_ANONYMOUS
};

struct ImageServiceForeign
{
    Q_GADGET
    QML_FOREIGN(velmo::ImageService)
    QML_NAMED_ELEMENT(ImageService)
    QML_SINGLETON
public:
    static velmo::ImageService *create(QQmlEngine *, QJSEngine *)
    {
        auto *service = &velmo::ImageService::instance();
        QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
        return service;
    }
};

struct ImageCheckForeign
{
    Q_GADGET
    QML_FOREIGN(velmo::ImageCheck)
    QML_ANONYMOUS
};

} // namespace velmo::qml
