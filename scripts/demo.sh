#!/bin/sh
# Runs Kelvane on the bundled sample node in a fresh scratch directory and
# shows what happened. The sample configuration uses DOS paths on drive C:,
# which KV_DRIVE_C maps to the scratch directory.
set -e
binary=$(readlink -f "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
node="$top/demo-node"
rm -rf "$node"
mkdir -p "$node/fido/INBOUND" "$node/fido/MAIL/FILES" "$node/fido/MAIL/NETMAIL"
cp "$top/examples/node/kelvane.cfg" "$node/fido/kelvane.cfg"
cp "$top/examples/node/inbound/"* "$node/fido/INBOUND/"
export KV_DRIVE_C="$node"
unset KV MSGID COMSPEC

show() {  # show <title> <host path>
  echo
  echo "== $1"
  if [ -f "$2" ]; then cat "$2"; else echo "(none)"; fi
}

cd "$node/fido"
echo "== the inbound before the toss (C:\\FIDO\\INBOUND):"
ls -l INBOUND
echo
echo "== kelvane TOSS (in $node/fido, KV_DRIVE_C=$node)"
set +e
"$binary" TOSS
rc=$?
set -e
echo "== exit code: $rc"
show "log C:\\FIDO\\KELVANE.LOG" KELVANE.LOG
show "files.bbs of FILES.NEWS" FILES/NEWS/files.bbs
for flow in $(find OUTBOUND -type f | sort); do show "flow file $flow" "$flow"; done
for tic in $(find TICOUT -type f | sort); do show "TIC for a link: $tic" "$tic"; done
show "areas.log" areas.log
for msg in $(find MAIL -type f -name '*.msg' | sort); do
  echo
  echo "== message $msg (header of 190 bytes, then the text; CR shown as line ends)"
  tail -c +191 "$msg" | tr '\r\001' '\n@' | tr -d '\000'
done
echo
echo "== the node after the toss:"
(cd "$node" && find . -type f | sort)
exit $rc
