#include "WindowExposure.h"

#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

QQuickItem *nearestItem(QObject *object)
{
    for (; object; object = object->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(object))
            return item;
    }
    return nullptr;
}

} // namespace

WindowExposure::WindowExposure(QObject *attachee)
    : QObject(attachee)
{
    if (auto *window = qobject_cast<QQuickWindow *>(attachee)) {
        follow(window);
    } else if (QQuickItem *item = nearestItem(attachee)) {
        connect(item, &QQuickItem::windowChanged, this, &WindowExposure::follow);
        follow(item->window());
    }
}

WindowExposure *WindowExposure::qmlAttachedProperties(QObject *object)
{
    return new WindowExposure(object);
}

bool WindowExposure::eventFilter(QObject *watched, QEvent *event)
{
    // The window already reads its new exposure when the event reaches it; a window that is
    // unmapped, minimized or hidden gets an expose event of nothing.
    if (watched == m_window && event->type() == QEvent::Expose)
        update();
    return false;
}

void WindowExposure::follow(QQuickWindow *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    update();
}

void WindowExposure::update()
{
    const bool exposed = m_window && m_window->isExposed();
    if (exposed == m_exposed)
        return;
    m_exposed = exposed;
    emit exposedChanged();
}
