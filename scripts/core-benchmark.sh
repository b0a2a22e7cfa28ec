#!/usr/bin/env bash
# Measures the proxy core stand-in's mixed port (127.0.0.1:10315) against Debian's v2ray serving
# the same translated document alone, in one run over loopback: bulk throughput by SOCKS5 and by
# HTTP CONNECT with the stand-in's own CPU per GiB, small requests over a kept-alive tunnel,
# SOCKS5 connection setup, fresh requests while thousands of idle connections are held, and an
# endless request head. It prints one table of both proxies' figures, their ratios and the goals,
# with a bare relay's figures beside them: what any process in front of v2ray costs here.
# The stand-in takes the client's ports 127.0.0.1:10315 and 16450, so nothing else may hold them;
# a network namespace of its own keeps a run apart from anything else on the machine:
#   unshare -n sh -c 'ip link set lo up && ./scripts/core-benchmark.sh'
# Usage: scripts/core-benchmark.sh [runs]   (bulk transfers of 1 GiB per way and proxy; default 5)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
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
echo "Measuring the stand-in against v2ray alone ($runs bulk runs; a few minutes)..."
"$root/build/bin/norvane_core_benchmark" "$runs"
