#pragma once

#include <QString>

namespace Norvane::Platform {

// Ends v2ray with the core. The core (the stand-in the client started) runs v2ray as its child,
// but v2ray carries a file capability, and for a user who is not root the exec that gains it
// clears the parent-death signal. So the core starts this watcher: the same program again,
// under the name "norvane-core-watch", holding process descriptors of the client, of the core
// and of v2ray. When the client ends it kills the core and v2ray; when the core ends it kills
// v2ray; when v2ray ends (the core then ends by itself) it ends too. The core in turn ends
// v2ray and itself when the watcher ends.
class CoreWatcher
{
public:
    static const char kName[];

    // Called by the core while v2ray is held before its exec. Returns the watcher's process
    // descriptor, or -1 with `error` set; the client may then already have ended.
    static int start(int v2ray, QString *error);
    // The watcher's own program: argv[1] to argv[3] are the three descriptors.
    static int run(int argc, char *argv[]);
};

} // namespace Norvane::Platform
