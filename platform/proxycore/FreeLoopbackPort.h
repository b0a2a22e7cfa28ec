#pragma once

#include <QtGlobal>

namespace Norvane::Platform {

// A port of 127.0.0.1 that is free for TCP and UDP alike when asked, for one of v2ray's
// inbounds; 0 when none is found.
class FreeLoopbackPort
{
public:
    static quint16 pick();
};

} // namespace Norvane::Platform
