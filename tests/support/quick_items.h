#pragma once

#include <QSize>
#include <QString>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace velmo::test {

// The first visible item of that name under `item` in the scene (the views'
// delegates are there, whatever their owner); null when there is none.
QQuickItem *visualChild(QQuickItem *item, const QString &name);

// Builds with `engine` a visible window of `size` holding `item` (the QML
// text of one item of the Velmo module, which fills it), with the
// design-canvas scaling set to that size. The QML text is named `path` (a
// local file name). The window, the caller's; null with the reason in
// `error` when it cannot be built.
QQuickWindow *createScreenWindow(QQmlEngine &engine, const QString &item, QSize size,
                                 const QString &path, QString *error);

} // namespace velmo::test
