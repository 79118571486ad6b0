# Entry points for developers and CI (docs/ci.md). Everything installs what it needs first.
#   make test           build and run every test once, with AddressSanitizer and
#                       UndefinedBehaviorSanitizer (clang 19, build-sanitize/; make test-sanitize is the same)
#   make test-shipped   build (below) and run the checks of the shipped programs on it: the player on
#                       the sample game and its frames on both devices, the benchmark programs' clean
#                       exits, the memory manager's debug-allocator runs (ctest -L shipped)
#   make test-tsan      the thread-heavy tests (suites named *Concurrency) with ThreadSanitizer (build-tsan/)
#   make build          configure and build the normal build (g++, RelWithDebInfo, build/): every engine
#                       source, the player and the sample game, the tools, the benchmarks and the
#                       runners of the shipped checks, not the unit tests' runners (cmake --build build
#                       builds those too)
#   make run            build the player and the sample game beside it and run it until the game's
#                       script quits it (failing after RUN_LIMIT_SECONDS), its log on the terminal: in a
#                       640 x 480 window on DEVICE (glcore, the default, or vulkan: make run DEVICE=vulkan),
#                       on the display, or in a private X server without one; HEADLESS=1: batch mode
#   make layering       check every include against the layering matrix (scripts/layering.txt)
#   make fuzz           build the fuzz targets (Fuzz/, libFuzzer) in the sanitizer build's folder and run
#                       each for FUZZ_SECONDS seconds, JOBS at once (FUZZ_TARGETS picks some: make fuzz FUZZ_TARGETS=Base64Fuzzer)

JOBS ?= $(shell nproc)
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
TSAN_DIR ?= build-tsan
FUZZ_SECONDS ?= 300
FUZZ_TARGETS ?=
RUN_LIMIT_SECONDS ?= 120
DEVICE ?= glcore
CMAKE_FLAGS ?=
# Every test run shares one virtual X server of its own (the window and OpenGL tests need one).
WITH_XSERVER := $(CURDIR)/scripts/with-xserver.sh

.PHONY: deps fuzz-deps layering build run test test-shipped sanitize-configured build-sanitize test-sanitize build-tsan test-tsan build-fuzz fuzz clean

deps:
	@scripts/install-deps.sh

# clang and libFuzzer for the sanitizer and fuzz build (make test, make fuzz); make build and
# make run need neither.
fuzz-deps:
	@scripts/install-deps.sh --fuzz

layering: deps
	@python3 scripts/check-layering.py

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target QueltShipped

# The sample game's script takes a screenshot ("SampleFrame.png", in the data folder) and quits the
# player after a few frames. The game draws in a 640 x 480 window on DEVICE: on the display when
# DISPLAY names a server that answers, else in a private X server of its own (scripts/with-xserver.sh),
# as on a server or in a CI job. HEADLESS=1 runs it in batch mode instead (-batchmode -nographics:
# no window, the null device, which draws nothing), so no screenshot is named. A player still
# running after RUN_LIMIT_SECONDS is asked to quit (killed 10 s later if it does not) and the run
# fails, saying so; otherwise the run answers its status.
run: deps $(BUILD_DIR)/build.ninja
	@case "$(DEVICE)" in glcore|vulkan) ;; *) echo "make run: DEVICE is glcore or vulkan, not \"$(DEVICE)\"" >&2; exit 2;; esac
	@case "$(HEADLESS)" in ""|0|1) ;; *) echo "make run: HEADLESS is 1 (batch mode) or 0, not \"$(HEADLESS)\"" >&2; exit 2;; esac
	cmake --build $(BUILD_DIR) -j $(JOBS) --target QueltPlayer QueltSampleGameData
	@server=""; \
		if [ "$(HEADLESS)" = 1 ]; then \
			mode="-batchmode -nographics"; \
			echo "make run: HEADLESS=1: the sample game runs in batch mode, without a window or graphics device (nothing is drawn: no screenshot)"; \
		else \
			if [ "$(DEVICE)" = vulkan ]; then mode="-force-vulkan"; else mode="-force-glcore45"; fi; \
			mode="$$mode -screen-width 640 -screen-height 480"; \
			if [ -n "$$DISPLAY" ] && { ! command -v xdpyinfo >/dev/null || xdpyinfo >/dev/null 2>&1; }; then \
				echo "make run: the sample game in a 640 x 480 window on $(DEVICE) (display $$DISPLAY)"; \
			else \
				server="$(WITH_XSERVER)"; \
				echo "make run: no display (DISPLAY is unset or answers not): the sample game in a 640 x 480 window on $(DEVICE) in a private X server (scripts/with-xserver.sh)"; \
			fi; \
		fi; \
		rm -f $(BUILD_DIR)/Player/QueltPlayer_Data/SampleFrame.png; \
		$$server timeout -k 10 $(RUN_LIMIT_SECONDS) $(BUILD_DIR)/Player/QueltPlayer $$mode -logfile -; \
		status=$$?; \
		if [ $$status -eq 124 ] || [ $$status -eq 137 ]; then \
			status=124; \
			echo "make run: the player did not quit within $(RUN_LIMIT_SECONDS) s and was stopped" >&2; \
		elif [ "$(HEADLESS)" != 1 ] && [ -f $(BUILD_DIR)/Player/QueltPlayer_Data/SampleFrame.png ]; then \
			echo "make run: the game's screenshot is $(BUILD_DIR)/Player/QueltPlayer_Data/SampleFrame.png"; \
		fi; \
		exit $$status

# A failed entry's output is printed again at the end, where a log that keeps only its tail still
# shows why it failed; the step still fails.
FAILURE_SUMMARY = { python3 $(CURDIR)/scripts/ctest-failure-summary.py . ; exit 1; }

# Every test, compiled and run once, in the sanitizer build. The layering check runs first: a
# wrong-way include fails before minutes of building.
test: layering
	@$(MAKE) --no-print-directory build-sanitize
	cd $(SANITIZE_DIR) && $(WITH_XSERVER) ctest --output-on-failure -j $(JOBS) || $(FAILURE_SUMMARY)

# The entries labelled "shipped" (quelt_shipped_tests in cmake/QueltTargets.cmake, the benchmark
# programs' clean-exit entries, the debug-allocator runs) on the normal build's optimised programs.
test-shipped: build
	cd $(BUILD_DIR) && $(WITH_XSERVER) ctest --output-on-failure --no-tests=error -j $(JOBS) -L shipped || $(FAILURE_SUMMARY)

# The sanitizer build: clang with AddressSanitizer and UndefinedBehaviorSanitizer, the engine
# objects also carrying libFuzzer's coverage instrumentation (no-ops in a test runner), so the test
# runners and the fuzz targets link the same objects and CI compiles the engine once for both.
SANITIZE_CONFIGURE = cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
	-DQUELT_BUILD_FUZZERS=ON -DQUELT_SANITIZE=address,undefined -DQUELT_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)

$(SANITIZE_DIR)/build.ninja: | fuzz-deps
	$(SANITIZE_CONFIGURE)

# A folder an earlier Makefile configured (g++, or clang without the tests) is configured afresh.
sanitize-configured: fuzz-deps $(SANITIZE_DIR)/build.ninja
	@if ! grep -q '^QUELT_BUILD_FUZZERS:BOOL=ON' $(SANITIZE_DIR)/CMakeCache.txt || \
		grep -q '^QUELT_BUILD_TESTS:BOOL=OFF' $(SANITIZE_DIR)/CMakeCache.txt; then \
		echo "$(SANITIZE_DIR): configured by an earlier Makefile; configuring it afresh"; \
		$(SANITIZE_CONFIGURE) --fresh; \
	fi

build-sanitize: sanitize-configured
	cmake --build $(SANITIZE_DIR) -j $(JOBS)

test-sanitize: test

$(TSAN_DIR)/build.ninja: | deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DQUELT_SANITIZE=thread -DQUELT_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)

# Only the runners that hold a Concurrency test are built (the build picks them: a runner that gains
# one is built and run without a change here): the rest gains nothing from the race detector.
build-tsan: deps $(TSAN_DIR)/build.ninja
	cmake --build $(TSAN_DIR) -j $(JOBS) --target QueltConcurrencyRunners

# The longest access history, so that the earlier access of a reported race keeps its stack and
# the suppressions (which match on either stack) can recognise the one known benign read.
TSAN_RUN = TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=7 suppressions=$(CURDIR)/Tests/tsan-suppressions.txt" \
	$(WITH_XSERVER)
test-tsan: build-tsan
	$(TSAN_RUN) scripts/run-concurrency-tests.sh $(TSAN_DIR)

# The fuzz targets are linked in the sanitizer build's folder; on their own (make fuzz before any
# sanitizer build) only the modules they link are compiled.
build-fuzz: sanitize-configured
	cmake --build $(SANITIZE_DIR) -j $(JOBS) --target QueltFuzzers

fuzz: build-fuzz
	FUZZ_JOBS=$(JOBS) FUZZ_SEED=$(FUZZ_SEED) FUZZ_RUNS=$(FUZZ_RUNS) FUZZ_SEEDS_ONLY="$(FUZZ_SEEDS_ONLY)" scripts/run-fuzzers.sh $(SANITIZE_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# build-fuzz/ is the fuzz folder earlier Makefiles configured.
clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR) build-fuzz
