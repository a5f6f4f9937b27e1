#!/bin/sh
# Runs Kelvane on the bundled sample node in a fresh scratch directory and
# shows what happened. The sample configuration uses DOS paths on drive C:,
# which KV_DRIVE_C maps to the scratch directory.
set -e
binary=$(readlink -f "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
node="$top/demo-node"
rm -rf "$node"
mkdir -p "$node/fido"
cp "$top/examples/node/kelvane.cfg" "$node/fido/kelvane.cfg"
export KV_DRIVE_C="$node"
unset KV MSGID COMSPEC

cd "$node/fido"
echo "== kelvane CHECK (in $node/fido, KV_DRIVE_C=$node)"
set +e
"$binary" CHECK
rc=$?
set -e
echo "== exit code: $rc"
echo "== log file C:\\FIDO\\KELVANE.LOG:"
cat "$node/fido/KELVANE.LOG"
echo "== directories created by CREATEDIRS:"
(cd "$node" && find . -type d | sort)
echo "== configuration as written back (normalised):"
cat "$node/fido/kelvane.cfg"
exit $rc
