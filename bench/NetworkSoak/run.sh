#!/bin/sh
# N kit clients against a kit server on the loopback of a network namespace
# of their own, nftables dropping a share of every UDP datagram each end
# sends. Prints every 10 s the datagrams dropped so far and each end's last
# line, then both ends' whole logs; exits non-zero when a client was dropped
# or an echo came out of order. Needs root (ip netns, nft).
#
#   bench/NetworkSoak/run.sh BUILD_DIR [CLIENTS [LOSS_PERCENT [SECONDS [CPUS]]]]
#   bench/NetworkSoak/run.sh build/release 32 10 600 2-14
set -eu

build=${1:?the build folder holding bench/network_soak}
clients=${2:-32}
loss=${3:-10}
seconds=${4:-600}
cpus=${5:-2-14}
soak="$build/bench/network_soak"
namespace="mivra-soak-$$"
port=25001
results=$(mktemp -d)

[ -x "$soak" ] || { echo "no $soak: build the target network_soak" >&2; exit 1; }

cleanup() {
    [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null || true
    ip netns del "$namespace" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

ip netns add "$namespace"
ip netns exec "$namespace" ip link set lo up
# Each datagram passes the output hook once, so each direction loses the share.
ip netns exec "$namespace" nft -f - <<EOF
table inet soak {
    chain out {
        type filter hook output priority 0; policy accept;
        meta l4proto udp numgen random mod 100 < $loss counter drop
    }
}
EOF

dropped() {
    ip netns exec "$namespace" nft list chain inet soak out | sed -n 's/.*counter packets \([0-9]*\).*/\1/p'
}

echo "soak: $clients clients, $loss% of datagrams dropped each way, $seconds s, cpus $cpus"
ip netns exec "$namespace" taskset -c "$cpus" "$soak" server "$port" "$clients" $((seconds + 15)) \
    >"$results/server.log" 2>&1 &
server_pid=$!
sleep 1
ip netns exec "$namespace" taskset -c "$cpus" "$soak" clients "$port" "$clients" "$seconds" \
    >"$results/clients.log" 2>&1 &
clients_pid=$!

elapsed=0
while kill -0 "$clients_pid" 2>/dev/null; do
    sleep 10
    elapsed=$((elapsed + 10))
    echo "soak t=${elapsed}s datagrams_dropped=$(dropped)"
    tail -n 1 "$results/server.log"
    tail -n 1 "$results/clients.log"
done
status=0
wait "$clients_pid" || status=$?
echo "--- server"
cat "$results/server.log"
echo "--- clients"
cat "$results/clients.log"
echo "--- datagrams dropped in all: $(dropped)"
exit "$status"
