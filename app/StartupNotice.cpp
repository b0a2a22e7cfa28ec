/*
 * Shows a start-up notice as a warning in the client's own QML MessageDialog, which is made from
 * an inline snippet and attached to the window's content item. It is created in two steps so its
 * visual parent is set before completion, and it counts as shown only if it really became visible.
 * Every failure is logged together with the text.
 */
#include "app/StartupNotice.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace Norvane::App {

bool StartupNotice::show(QQmlEngine &engine, QQuickWindow *window, const QString &text)
{
    if (!window) {
        qWarning() << "[StartupNotice] 没有窗口, 无法提示:" << text;
        return false;
    }
    QQmlComponent component(&engine);
    component.setData("import UntitledProject1Content\nMessageDialog {}\n", QUrl());
    // beginCreate rather than create: the parent property below has to be set before
    // completeCreate finishes the object.
    QObject *dialog = component.beginCreate(engine.rootContext());
    if (!dialog) {
        qWarning() << "[StartupNotice] 无法创建提示对话框:" << component.errorString() << "提示:" << text;
        return false;
    }
    // Owned by the window, above its pages like the window's own dialogs.
    dialog->setParent(window);
    dialog->setProperty("parent", QVariant::fromValue(window->contentItem()));
    component.completeCreate();
    QMetaObject::invokeMethod(dialog, "showWarning", Q_ARG(QVariant, text));
    if (!dialog->property("visible").toBool()) {
        qWarning() << "[StartupNotice] 提示对话框未能显示:" << text;
        return false;
    }
    qWarning() << "[StartupNotice] 已在窗口中提示:" << text;
    return true;
}

} // namespace Norvane::App
