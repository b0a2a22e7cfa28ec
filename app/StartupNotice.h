#pragma once

#include <QString>

class QQmlEngine;
class QQuickWindow;

namespace Norvane::App {

// What start-up has to tell the user, who may never read the log: shown as a warning in the
// window, in the client's own message dialog.
class StartupNotice
{
public:
    // False, logged, when the dialog could not be made.
    static bool show(QQmlEngine &engine, QQuickWindow *window, const QString &text);
};

} // namespace Norvane::App
