#!/bin/sh
# Runs the command (the app) with its data folder on a small tmpfs that is full but for a few KB,
# in a mount namespace of its own, then puts what the app left there back into the real folder.
#   LOOMTIDE_FULL_DATA     the app's data folder (its contents are copied in first)
#   LOOMTIDE_FULL_SCRATCH  an empty folder to mount the tmpfs on
#   LOOMTIDE_FULL_SPARE    bytes left free beyond the data (default 8192)
# SIGTERM and SIGINT are passed on to the command; its exit code is this script's.
set -eu
if [ "${LOOMTIDE_FULL_INSIDE:-}" != 1 ]; then
  LOOMTIDE_FULL_INSIDE=1 exec unshare -m --propagation private sh "$0" "$@"
fi
data="$LOOMTIDE_FULL_DATA"
scratch="$LOOMTIDE_FULL_SCRATCH"
used=$(du -sk "$data" | cut -f1)
mount -t tmpfs -o size=$(( (used + 4096) * 1024 )) loomtide-full "$scratch"
cp -a "$data/." "$scratch/"
mount --bind "$scratch" "$data"
dd if=/dev/zero of="$scratch/.filler" bs=4096 2>/dev/null || true
truncate -s "-${LOOMTIDE_FULL_SPARE:-8192}" "$scratch/.filler"
unset LOOMTIDE_FULL_INSIDE
set +e
"$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null' TERM INT
wait "$child"
code=$?
while kill -0 "$child" 2>/dev/null; do
  wait "$child"
  code=$?
done
umount "$data"
rm -f "$scratch/.filler"
cp -a "$scratch/." "$data/"
exit "$code"
