#!/bin/bash
# Runs one of the examples, as built by the install_package test against the
# unpacked packages, against the unpacked parklink-sim, and checks what it
# prints and its exit status.
#   example.sh NAME WORK_DIR LIBDIR
set -u
name=$1
work=$2
root=$work/root
bin=$work/examples
export LD_LIBRARY_PATH=$root/usr/$3
scratch=$(mktemp -d)
sim_pid=

finish() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap finish EXIT

fail() {
    echo "FAIL: $*"
    echo "--- output"; cat "$scratch/out" 2>/dev/null
    echo "--- simulator"; cat "$scratch/sim" 2>/dev/null
    exit 1
}

# The simulator prints "pty /dev/pts/N" once its pseudo-terminal is open.
start_sim_pty() {
    "$root/usr/bin/parklink-sim" "$@" --pty -q --exit-after 120000 >"$scratch/sim" 2>&1 &
    sim_pid=$!
    for _ in $(seq 100); do
        pty=$(sed -n 's/^pty \(\/dev\/[^ ]*\)$/\1/p' "$scratch/sim")
        [ -n "$pty" ] && return
        sleep 0.1
    done
    fail "the simulator opened no pseudo-terminal"
}

# run EXPECTED_STATUS PROGRAM ARGS...: output into $scratch/out.
run() {
    local expected=$1; shift
    timeout 90 "$bin/$@" >"$scratch/out" 2>&1
    local status=$?
    [ "$status" = "$expected" ] || fail "$* exited with $status, expected $expected"
}

expect() {
    grep -qE -- "$1" "$scratch/out" || fail "no line matching: $1"
}

case $name in
readstation)
    start_sim_pty --station 1234
    run 0 readstation "$pty" 1234
    expect '^读取基站 ?1234 ?的参数成功'
    expect '^基站ID：0x1234$'
    expect '^server [0-9.]+:[0-9]+, heartbeat every [0-9]+ s, radio channels at [0-9]+ and [0-9]+ kHz$'
    run 1 readstation "$pty" 4321
    expect '回应超时'
    ;;
stationserver)
    # A free port: a taken one makes the server exit with 69 at once.
    for _ in $(seq 20); do
        port=$((20000 + RANDOM % 40000))
        "$bin/stationserver" 127.0.0.1 $port 6 >"$scratch/out" 2>&1 &
        server_pid=$!
        sleep 0.5
        kill -0 $server_pid 2>/dev/null && break
    done
    "$root/usr/bin/parklink-sim" --station 1234 --tcp-connect 127.0.0.1:$port --report-period 300 -q \
        --exit-after 120000 >"$scratch/sim" 2>&1 &
    sim_pid=$!
    timeout 60 tail --pid=$server_pid -f /dev/null
    wait $server_pid
    status=$?
    [ "$status" = 0 ] || fail "stationserver exited with $status"
    expect '^listening on 127.0.0.1:'
    expect '^[0-9:.]+ \+\+ 127.0.0.1:[0-9]+ connected$'
    expect '^[0-9:.]+ <- 127.0.0.1:[0-9]+ 基站1234 +\[10\]<基站注册>'
    expect '^[0-9:.]+ <- 127.0.0.1:[0-9]+ 基站1234 +\[12\]<基站心跳>'
    expect '^[0-9:.]+ -> 127.0.0.1:[0-9]+ AB AB 00 12 34 10 '
    [ "$(grep -c ' <- ' "$scratch/out")" = 6 ] || fail "not 6 frames from the station"
    ;;
upgradedtu)
    start_sim_pty --dtu 112233
    head -c 1000 /dev/urandom >"$scratch/firmware.bin"
    run 0 upgradedtu "$pty" 112233 "$scratch/firmware.bin"
    expect '^packet 1 of 8 \(12%\)$'
    expect '^packet 8 of 8 \(100%\)$'
    expect '^向透传模块 ?112233 ?传输功能固件成功$'
    run 1 upgradedtu "$pty" 445566 "$scratch/firmware.bin"
    run 66 upgradedtu "$pty" 112233 "$scratch/missing.bin"
    ;;
*)
    fail "unknown example $name"
    ;;
esac
echo "example $name ok"
