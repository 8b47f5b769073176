# Every target does its own set-up: packages, configure, build.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
SOAK_KILLS ?= 1000
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja
# ccache when it is there: a second build of the same sources costs next to nothing.
LAUNCHER   := $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Test suites compiled in batches of files (UNITY=OFF: one object per file, for
# quicker rebuilds while editing a test); test code unoptimised in $(BUILD).
UNITY      ?= ON
TEST_FLAGS := -DJOT_UNITY_TESTS=$(UNITY)
# The package groups of scripts/install-deps.sh a target needs (run it alone for all).
DEPS_GROUPS ?= build

.PHONY: all deps configure build run test test-main test-asan bench soak package fuzz format clean

all: build

deps:
	@scripts/install-deps.sh $(DEPS_GROUPS)

test test-main test-asan: DEPS_GROUPS = build test
bench: DEPS_GROUPS = build bench
fuzz: DEPS_GROUPS = build fuzz
soak: DEPS_GROUPS = build tools
package: DEPS_GROUPS = build package

# The window-free suites run in $(ASAN_BUILD) under the sanitizers, so this folder
# leaves them out (-DJOT_CORE_TESTS=ON puts them back); benchmarks have their own
# folder. Line tables (-g1) are enough for a backtrace and halve the debug info.
# The program stays optimised; the test code, compiled once and run once, does not
# need to be.
$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJOT_WERROR=ON \
	  -DJOT_BENCH=OFF -DJOT_CORE_TESTS=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
	  -DJOT_TEST_OPTIMIZE=-O0 $(TEST_FLAGS) $(LAUNCHER)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/bin/jotfolio ]; then $(BUILD)/bin/jotfolio; \
	else echo "jotfolio is not built yet"; exit 1; fi

test: test-main test-asan

test-main: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The window-free core again under AddressSanitizer and UndefinedBehaviorSanitizer.
$(ASAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DJOT_WERROR=ON \
	  -DJOT_SANITIZE=ON -DJOT_CORE_ONLY=ON -DJOT_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG="-g1" $(TEST_FLAGS) $(LAUNCHER)

test-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -L core

# A full configuration (the list benchmark needs widgets); only the benchmarks are built.
$(BENCH_BUILD)/build.ninja: | deps
	cmake -S . -B $(BENCH_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DJOT_CORE_ONLY=OFF $(LAUNCHER)

bench: deps $(BENCH_BUILD)/build.ninja
	@cmake -S . -B $(BENCH_BUILD) -DJOT_CORE_ONLY=OFF >/dev/null # an older core-only bench folder
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target benchmarks
	@set -e; for b in $(BENCH_BUILD)/bench/*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; echo "== $$(basename $$b)"; "$$b" --benchmark_counters_tabular=true; done

# SIGKILL at random moments while notes change through the request channel, then
# check the files; SOAK_KILLS=50 for a short run.
soak: configure
	cmake --build $(BUILD) -j $(JOBS) --target jotfolio jotctl jot_skins
	python3 scripts/soak.py --bin $(BUILD)/bin --kills $(SOAK_KILLS)

# The .deb, in $(BUILD)/package/.
package: configure
	cmake --build $(BUILD) -j $(JOBS) --target jotfolio Tendrel jotctl jot_skins jot_sounds jot_man jot_package_doc
	cd $(BUILD) && cpack -G DEB

$(FUZZ_BUILD)/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DJOT_FUZZ=ON -DJOT_CORE_ONLY=ON -DJOT_BENCH=OFF

fuzz: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@set -e; mkdir -p fuzz/artifacts; for f in $(FUZZ_BUILD)/fuzz/*; do \
	  [ -f "$$f" ] && [ -x "$$f" ] || continue; name=$$(basename $$f); mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=fuzz/artifacts/ -print_final_stats=1 \
	    $(FUZZ_BUILD)/corpus/$$name $$( [ -d fuzz/corpus/$$name ] && echo fuzz/corpus/$$name ); done

format:
	find src tests tools bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
