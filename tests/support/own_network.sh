#!/bin/sh
# Runs a test in a network namespace of its own where the machine allows it.
# Its loopback then holds no running phone, service or other test, so the
# registrar's fixed port is always free and ports picked as free stay free.
# Where no namespace can be made the test runs as it is, and CTest's lock on
# the registrar port keeps such tests apart.
[ -n "$TELLARO_OWN_NETWORK" ] && exec "$@"
export TELLARO_OWN_NETWORK=1
PATH="$PATH:/usr/sbin:/sbin"
uid=$(id -u)
gid=$(id -g)
if [ "$uid" = 0 ]; then
  if unshare --net true 2>/dev/null; then
    exec unshare --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
  fi
elif unshare --map-root-user --net true 2>/dev/null; then
  # Root of a user namespace may raise the loopback; the test itself then
  # runs as the user again, so file permissions mean what they mean outside.
  exec unshare --map-root-user --net sh -c \
    'u=$1 g=$2; shift 2; ip link set lo up && exec unshare --map-user="$u" --map-group="$g" -- "$@"' \
    sh "$uid" "$gid" "$@"
fi
exec "$@"
