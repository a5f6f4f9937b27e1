#!/bin/sh
# Checks the Debian package built in BUILD with lintian, installs it, tries
# it as a sysop would, and removes it again: the installed program reads the
# installed sample configuration, the manual page renders, logrotate accepts
# the log rotation, and nothing stays behind (its conffile only until purge).
set -e
build=${1:-build}
deb=$(ls -1 "$build"/kelvane_*.deb | head -n 1)
[ -n "$deb" ] || { echo "no package in $build"; exit 1; }
if dpkg -s kelvane >/dev/null 2>&1; then
  echo "kelvane is installed already; not touching it"
  exit 1
fi
# No error and no warning (the package needs no overrides).
# lintian warns when it runs as root, as here: that line is dropped.
if ! report=$(lintian --fail-on error,warning "$deb" 2>&1); then
  echo "lintian finds errors or warnings in $(basename "$deb"):"
  echo "$report" | grep -v 'running with root privileges'
  exit 1
fi

dpkg -i "$deb" >/dev/null
files=$(dpkg -L kelvane)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; dpkg -s kelvane >/dev/null 2>&1 && dpkg -r kelvane >/dev/null' EXIT
status=0

/usr/bin/kelvane --version | grep -q '^Kelvane/' || { echo "kelvane --version failed"; status=1; }

# The sample uses drive C:, which KV_DRIVE_C maps to the scratch directory.
# The message areas and the hub's area list, as docs/setup.md has them.
mkdir -p "$scratch/fido/MAIL/NETMAIL" "$scratch/fido/MAIL/FILES" "$scratch/fido/MAIL/SYSOP"
cp /usr/share/doc/kelvane/examples/kelvane.cfg /usr/share/doc/kelvane/examples/HUBAREAS.LST \
  "$scratch/fido/"
if ! (cd "$scratch/fido" && KV_DRIVE_C="$scratch" /usr/bin/kelvane CHECK >"$scratch/check.out" 2>&1); then
  echo "the installed kelvane CHECK of the installed sample failed:"
  cat "$scratch/check.out"
  status=1
fi

if ! MANWIDTH=80 man kelvane 2>&1 | grep -q 'file-echo processor'; then
  echo "man kelvane does not show the manual page"
  status=1
fi
if ! MANWIDTH=80 man kelvane.cfg 2>&1 | grep -q 'REMOVESTALEBSY'; then
  echo "man kelvane.cfg does not show the configuration reference"
  status=1
fi

if [ -x /usr/sbin/logrotate ] && ! /usr/sbin/logrotate -d /etc/logrotate.d/kelvane \
    >"$scratch/logrotate.out" 2>&1; then
  echo "logrotate does not accept /etc/logrotate.d/kelvane:"
  cat "$scratch/logrotate.out"
  status=1
fi

# dpkg -r keeps the conffiles (the log rotation), dpkg -P removes them too.
conffiles=$(dpkg-query -W -f '${Conffiles}' kelvane | awk '{print $1}')
dpkg -r kelvane >/dev/null
left() {  # left <after what> <files allowed to stay>
  for f in $files; do
    case " $2 " in *" $f "*) continue ;; esac
    if [ -f "$f" ] || [ -L "$f" ]; then
      echo "left behind after $1: $f"
      status=1
    fi
  done
}
left "dpkg -r" "$(echo $conffiles)"
dpkg -P kelvane >/dev/null
left "dpkg -P" ""
[ $status -eq 0 ] && echo "package check: installed, tried and removed $(basename "$deb")"
exit $status
