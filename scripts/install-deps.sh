#!/bin/sh
# Installs what building and testing need, and only what is missing.
set -e
missing=""
need() {  # need <package> <test command...>
  pkg=$1; shift
  "$@" >/dev/null 2>&1 || missing="$missing $pkg"
}
need cmake command -v cmake
need g++ command -v g++
need make command -v make
need ninja-build command -v ninja
need libgtest-dev test -f /usr/include/gtest/gtest.h
need libgmock-dev test -f /usr/include/gmock/gmock.h
need libbenchmark-dev test -f /usr/include/benchmark/benchmark.h
# The fuzz targets of `make test`: clang, and its runtime libraries that hold
# libFuzzer (clang only recommends them).
need clang command -v clang++
need libclang-rt-dev sh -c 'test -f "$(clang++ --print-runtime-dir)/libclang_rt.fuzzer-$(uname -m).a"'
# make lint: the format of the tree and clang-tidy's checks.
need clang-format command -v clang-format
need clang-tidy command -v run-clang-tidy
# Real peers of the end-to-end tests: a mailer and archivers.
need binkd test -x /usr/sbin/binkd
need zip command -v zip
need unzip command -v unzip
need crashmail command -v crashmail
# JAM bases over NNTP; only the i386 build reads them correctly. The tests
# talk to it with python3's nntplib.
need jamnntpd:i386 test -x /usr/sbin/jamnntpd
need python3 test -x /usr/bin/python3
# The strict OpenMetrics parser that reads what STATS --prometheus writes.
need python3-prometheus-client /usr/bin/python3 -c 'import prometheus_client'
# The system-call count of a toss, and the toss benchmark's peak memory.
need strace command -v strace
need time test -x /usr/bin/time
# make deb and the check of the package (lintian, and logrotate for its log
# rotation, which the tests also run on a scratch node).
need dpkg-dev command -v dpkg-shlibdeps
need man-db command -v man
need lintian command -v lintian
need logrotate test -x /usr/sbin/logrotate
# systemd-analyze verify checks the shipped units; it reads unit files only
# and needs no running systemd (these containers have none as PID 1).
need systemd command -v systemd-analyze
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
# Packages that ship daemons must not start them: nothing may listen on all
# interfaces because of a test dependency.
policy=/usr/sbin/policy-rc.d
made_policy=""
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod +x "$policy"
  made_policy=yes
fi
case "$missing" in *:i386*) $SUDO dpkg --add-architecture i386 ;; esac
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
[ -n "$made_policy" ] && $SUDO rm -f "$policy"
exit 0
