#!/bin/sh
# Runs Kelvane on the bundled sample node in a fresh scratch directory and
# shows what happened: a TOSS of what the hub sent (a file of FILES.NEWS and
# one of the passthrough area LINUX.UTILS), then a PACK of what the
# downlink that wants archives gets. The sample configuration uses DOS
# paths on drive C:, which KV_DRIVE_C maps to the scratch directory, and
# POSIX paths below %KV_DRIVE_C%.
set -e
binary=$(readlink -f "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
node="$top/demo-node"
rm -rf "$node"
# The message areas must exist; Kelvane creates the other directories.
mkdir -p "$node/fido/INBOUND" "$node/fido/MAIL/FILES" "$node/fido/MAIL/NETMAIL" \
  "$node/fido/MAIL/SYSOP"
cp "$top/examples/node/kelvane.cfg" "$top/examples/node/HUBAREAS.LST" "$node/fido/"
cp "$top/examples/node/inbound/"* "$node/fido/INBOUND/"
export KV_DRIVE_C="$node"
unset KV MSGID COMSPEC

show() {  # show <title> <host path>
  echo
  echo "== $1"
  if [ -f "$2" ]; then cat "$2"; else echo "(none)"; fi
}

run() {  # run <command>: kelvane's console and exit code
  echo
  echo "== kelvane $1 (in $node/fido, KV_DRIVE_C=$node)"
  set +e
  "$binary" "$1"
  rc=$?
  set -e
  echo "== exit code: $rc"
  [ $rc -eq 0 ]
}

cd "$node/fido"
echo "== the inbound before the toss (C:\\FIDO\\INBOUND):"
ls -l INBOUND
status=0
run TOSS || status=1
show "log C:\\FIDO\\KELVANE.LOG" KELVANE.LOG
show "files.bbs of FILES.NEWS" FILES/NEWS/files.bbs
for flow in $(find OUTBOUND -type f | sort); do show "flow file $flow" "$flow"; done
# Every link's TIC looks alike: one is shown, the others are listed.
tics=$(find TICOUT -type f | sort)
first=$(echo "$tics" | head -n 1)
show "TIC for a link: $first" "$first"
echo
echo "== the other TICs: $(echo "$tics" | tail -n +2 | tr '\n' ' ')"
show "areas.log" areas.log
for msg in $(find MAIL -type f -name '*.msg' | sort); do
  echo
  echo "== message $msg (header of 190 bytes, then the text; CR shown as line ends)"
  tail -c +191 "$msg" | tr '\r\001' '\n@' | tr -d '\000'
done

if command -v zip >/dev/null 2>&1; then
  run PACK || status=1
  for flow in $(find OUTBOUND -type f -name '*.?lo' | sort); do show "flow file $flow" "$flow"; done
  for arc in $(find OUTBOUND -type f -name '*.c[0-9][0-9]' | sort); do
    echo
    echo "== archive $arc"
    unzip -l "$arc"
  done
else
  echo
  echo "== (zip is not installed: PACK skipped)"
fi

echo
if [ "$(tr -d '\r' < kelvane.cfg)" = "$(cat "$top/examples/node/kelvane.cfg")" ]; then
  echo "== kelvane.cfg as written back: unchanged (the sample's lines, with CR LF line ends)"
else
  echo "== kelvane.cfg as written back, against the sample:"
  tr -d '\r' < kelvane.cfg | diff "$top/examples/node/kelvane.cfg" - || true
fi
echo
echo "== the node after the runs:"
(cd "$node" && find . -type f | sort)
exit $status
