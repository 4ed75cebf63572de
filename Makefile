# Front door: `make run` boots the simulated board, `make test` builds and runs every test
# (normal build, and an AddressSanitizer + UBSan build whose collector collects on every allocation).
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan

.PHONY: run test build build-asan deps clean fuzz

deps:
	@tools/setup-deps.sh

# Configured every time (cheap), so a tree configured with other options gets these.
build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE=OFF -DKV_GC_STRESS=OFF > /dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Sanitizers and the collector's debug mode (a collection before every allocation) in one build: a missed
# root becomes a use of freed memory that the sanitizer reports at once.
build-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_GC_STRESS=ON > /dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

run: build
	./$(BUILD)/korvane-sim $(ARGS)

test: build build-asan
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure
	ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure

# Open-ended fuzzing, one fuzzer after another for FUZZ_SECONDS each; each corpus grows under $(BUILD)/fuzz/.
FUZZ_SECONDS ?= 60
fuzz: build
	@cmake -S . -B $(BUILD) -DKV_FUZZ_SECONDS=$(FUZZ_SECONDS) > /dev/null
	@cmake --build $(BUILD) --target fuzz -j 1

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
