/*
 * Prints a note to standard error, but a note that comes under a second after the last printed one
 * is only counted; the next printed note reports that count and resets it.
 */
#include "proxycore/ThrottledNote.h"

#include <cstdio>

namespace Norvane::Platform {

void ThrottledNote::print(const QString &text)
{
    const auto now = std::chrono::steady_clock::now();
    if (m_printed && now - m_last < std::chrono::seconds(1)) {
        ++m_heldBack;
        return;
    }
    QString line = QStringLiteral("note: ") + text;
    if (m_heldBack > 0)
        line += QStringLiteral(" (and %1 more since the last such note)").arg(m_heldBack);
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    m_last = now;
    m_printed = true;
    m_heldBack = 0;
}

} // namespace Norvane::Platform
