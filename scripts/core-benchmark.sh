#!/usr/bin/env bash
# Measures the proxy core stand-in's mixed port (127.0.0.1:10315) against Debian's v2ray serving
# the same translated document alone, over loopback, with a bare relay in front of a v2ray of its
# own beside them: what any process in the path costs here, the floor the stand-in is judged
# against. Bulk throughput by SOCKS5 and by HTTP CONNECT with each proxy's own CPU per GiB, small
# requests over a kept-alive tunnel and SOCKS5 connection setup are taken in runs in which the
# proxies take turns; each goal holds the median of the stand-in's per-run ratios to the proxy it
# names. Fresh requests while thousands of idle connections are held and an endless request head
# are held to absolute goals. It prints one table of the figures, ratios and goals.
# The stand-in takes the client's ports 127.0.0.1:10315 and 16450, so nothing else may hold them;
# a network namespace of its own keeps the benchmark apart from anything else on the machine:
#   unshare -n sh -c 'ip link set lo up && ./scripts/core-benchmark.sh'
# Usage: scripts/core-benchmark.sh [runs]   (runs of bulk, small requests and setup each; default 30)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-30}
. "$root/scripts/lib/install-packages.sh"
# ss, to see whether the client's ports are taken.
install_packages iproute2

taken=$(ss -Hltun '( sport = :10315 or sport = :16450 )')
if [ -n "$taken" ]; then
  echo "core benchmark: 127.0.0.1:10315 or 16450 is taken, so the stand-in cannot serve:" >&2
  echo "$taken" >&2
  echo "Stop what holds it, or run in a network namespace of its own:" >&2
  echo "  unshare -n sh -c 'ip link set lo up && ./scripts/core-benchmark.sh $runs'" >&2
  exit 1
fi

"$root/scripts/setup.sh"
echo "Measuring the stand-in against v2ray alone and a bare relay ($runs runs; a few minutes)..."
"$root/build/bin/norvane_core_benchmark" "$runs"
