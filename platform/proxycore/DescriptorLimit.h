#pragma once

namespace Norvane::Platform {

// Raises this process's soft limit of open descriptors as far as its hard limit allows, so that
// the number of connections is bounded by the system rather than by a small default.
void raiseDescriptorLimit();

} // namespace Norvane::Platform
