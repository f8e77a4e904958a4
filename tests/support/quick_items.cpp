/*
 * Helps tests of QML screens: one function builds a window around a piece of QML text, the other
 * finds an item in the resulting scene by its object name.
 */
#include "support/quick_items.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

namespace velmo::test {

QQuickItem *visualChild(QQuickItem *item, const QString &name)
{
    // A hidden item ends the search for its whole subtree, even if a child bears the name.
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = visualChild(child, name))
            return found;
    }
    return nullptr;
}

QQuickWindow *createScreenWindow(QQmlEngine &engine, const QString &item, QSize size,
                                 const QString &path, QString *error)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    const QString width = QString::number(size.width());
    const QString height = QString::number(size.height());
    // The three values go in with a single arg() call, so a "%1" inside the item's own text is
    // left as it is.
    component.setData(QStringLiteral("import QtQuick\nimport Velmo\n"
                                     "Window { width: %1; height: %2; visible: true\n"
                                     "  Component.onCompleted: { ResponsiveHelper.windowWidth = %1;"
                                     " ResponsiveHelper.windowHeight = %2 }\n"
                                     "  %3 }")
                          .arg(width, height, item)
                          .toUtf8(),
                      QUrl::fromLocalFile(path));
    // Loading may go on in the background and needs the event loop, which is turned here for at
    // most 30 s.
    QDeadlineTimer deadline(30000);
    while (component.isLoading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject *root = component.create();
    auto *window = qobject_cast<QQuickWindow *>(root);
    if (!window) {
        // A root that is not a window is destroyed here, as the caller only gets null; deleting a
        // null root does nothing.
        delete root;
        if (error)
            *error = component.errorString().trimmed();
    }
    return window;
}

} // namespace velmo::test
