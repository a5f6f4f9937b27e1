# The two commands that do everything: `make demo` and `make test`.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
# The libFuzzer targets: clang, ASan and UBSan; seconds of each target's run.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 3
# The compile database that clang-tidy reads.
LINT_BUILD ?= build-lint
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Extra CMake settings, e.g. CMAKE_ARGS=-DKV_WERROR=ON as CI does.
CMAKE_ARGS ?=

# Where make install puts the program; DESTDIR is honoured as well.
PREFIX ?= /usr/local

.PHONY: all deps build bench test test-faults-full test-sanitize fuzz-smoke lint demo install deb \
        package-check clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The program and the test binaries; the benchmarks are built by make bench.
# The tests, then the fuzz targets (also when tests failed), then one line
# that sums up both.
test: build
	@{ cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300; echo $$? >ctest.rc; } \
	  2>&1 | tee $(BUILD)/ctest.log
	@{ $(MAKE) --no-print-directory fuzz-smoke; echo $$? >$(BUILD)/fuzz-smoke.rc; } \
	  2>&1 | tee $(BUILD)/fuzz-smoke.log
	@scripts/test-summary.sh $(BUILD)

# The fault harness on the node of a hub (50 TICs, 4 links, JAM, Squish and
# Hudson announcements), too slow for make test: FAULT_JOBS kinds at a time,
# each on FAULT_JOBS nodes at a time.
FAULT_JOBS ?= 2
test-faults-full: build
	@cd $(BUILD) && KV_FAULT_FULL_NODE=1 KV_FAULT_JOBS=$(FAULT_JOBS) \
	  ctest -R FaultFullNodeE2E -V -j $(FAULT_JOBS) --timeout 3600

# The micro benchmarks in $(BUILD)/bench and the floor program of the toss
# benchmark.
bench: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target kv_benchmarks

# A short run of every fuzz target on its seeds in tests/fuzz/corpus/.
fuzz-smoke: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DKV_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_ARGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target kv_fuzz_targets
	@scripts/fuzz-smoke.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The format of the tree and clang-tidy's checks of the program.
lint: deps
	@cmake -S . -B $(LINT_BUILD) -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON $(CMAKE_ARGS) >/dev/null
	@scripts/lint.sh $(LINT_BUILD) $(JOBS)

# The same tests with ASan and UBSan, in a build directory of their own.
test-sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DKV_SANITIZE=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# The demo needs the program only.
demo: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target kelvane
	@scripts/demo.sh $(BUILD)/kelvane

# The program (stripped, as in the package), its manual pages and the
# examples.
install: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target kelvane
	@cmake --install $(BUILD) --prefix $(PREFIX) --strip

# A Debian package of what make install installs, in $(BUILD); it prints
# the package's name, and CPack's own lines only when it fails.
deb: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target kelvane
	@rm -f $(BUILD)/kelvane_*.deb
	@cd $(BUILD) && out=$$(cpack -G DEB 2>&1) || { echo "$$out"; exit 1; }
	@ls -1 $(CURDIR)/$(BUILD)/kelvane_*.deb

# Checks the package with lintian, installs it, tries it as a sysop would
# and removes it again (needs root).
package-check: deb
	@scripts/package-check.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(LINT_BUILD) demo-node
