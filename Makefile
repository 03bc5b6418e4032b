# Thin wrapper over scripts/ and the CMake presets.
JOBS ?= $(shell nproc)
SAMPLE := samples/sample.pdf

.PHONY: deps run test slow bench sweeps fuzz fuzz-run asan tsan clean

deps:
	scripts/install-deps

run: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	scripts/run-sample build/release $(SAMPLE)

test: deps
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	scripts/e2e-client-deps
	ctest --preset debug -j $(JOBS)

# Opt-in suites on real typeset manuals (Debian's documentation packages).
slow: test
	scripts/install-deps manuals
	ctest --test-dir build/debug --output-on-failure -L slow -j $(JOBS)

asan: deps
	cmake --preset $@
	cmake --build --preset $@ -j $(JOBS)
	scripts/e2e-client-deps
	ctest --preset $@ -j $(JOBS)

# The threaded libraries' tests under ThreadSanitizer; a reported race fails the binary. Of the
# desktop library, its threaded parts: background jobs, page work, the control channel, the files read
# at the start and the fonts laid out on threads.
TSAN_TESTS := render engine automation ui
TSAN_UI_FILTER := Jobs.*:JobFrames.*:JobRecords.*:ExportStart.*:OptimizeRun.*:Wire.*:WireLimits.*:Server.*:Executor.*:Service.*:Documents.FilesReadEarlyOpen*:Frames.FontsLaidOutInParts*:Frames.TheStartLaysOut*:SizedFonts.*:FrameLogic.FontSizesTheStartLeftOut*:CanvasFrames.AtTheStart*:SoftDraw.Bands*
tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS) --target $(TSAN_TESTS:%=%_tests)
	for t in $(TSAN_TESTS); do \
	  filter=""; [ $$t = ui ] && filter="--gtest_filter=$(TSAN_UI_FILTER)"; \
	  build/tsan/libs/$$t/$${t}_tests $$filter || exit 1; \
	done

# Every benchmark on a release build: the binaries of bench/micro, the side-by-side runs of
# bench/peers and the correctness sweeps of bench/sweeps (bench/README.md). QUICK=1: a short run.
bench: deps
	scripts/install-deps manuals
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	scripts/run-benchmarks build/bench

# The correctness sweeps alone; they fail on a crash or a limit passed.
sweeps: deps
	scripts/install-deps manuals
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS) --target quirewell-cli
	scripts/run-sweeps build/bench

fuzz: deps
	scripts/install-deps fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

# Every fuzz target under libFuzzer for FUZZ_SECONDS each (FUZZ_TARGETS: a regex of names).
FUZZ_SECONDS ?= 600
FUZZ_TARGETS ?= .
fuzz-run:
	scripts/fuzz-run $(FUZZ_SECONDS) '$(FUZZ_TARGETS)'

clean:
	rm -rf build
