#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

// Whether the window an item shows in is exposed: mapped and drawn on screen, not minimized,
// unmapped or hidden. Animations that run on their own bind their running to it, so that a
// window nobody sees wakes its process only for the work it has to do.
// Attached to an item (or to an object inside one, which takes the nearest item above it):
//     running: connected && WindowExposure.exposed
class WindowExposure : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("WindowExposure is only an attached property")
    QML_ATTACHED(WindowExposure)
    Q_PROPERTY(bool exposed READ isExposed NOTIFY exposedChanged)

public:
    explicit WindowExposure(QObject *attachee);

    static WindowExposure *qmlAttachedProperties(QObject *object);

    bool isExposed() const { return m_exposed; }

signals:
    void exposedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QQuickWindow *window);
    void update();

    QPointer<QQuickWindow> m_window;
    bool m_exposed = false;
};
