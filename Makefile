# Front door: `make run` boots the simulated board, `make test` builds and runs every test
# (normal build, AddressSanitizer + UBSan build, and the collector's collect-on-every-allocation mode).
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
STRESS_BUILD ?= build-stress

.PHONY: run test build build-asan build-stress deps clean

deps:
	@tools/setup-deps.sh

$(BUILD)/Makefile: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

$(ASAN_BUILD)/Makefile: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON > /dev/null

$(STRESS_BUILD)/Makefile: deps
	@cmake -S . -B $(STRESS_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_GC_STRESS=ON > /dev/null

build: deps $(BUILD)/Makefile
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: deps $(ASAN_BUILD)/Makefile
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

# The collector's debug mode: a collection before every allocation.
build-stress: deps $(STRESS_BUILD)/Makefile
	@cmake --build $(STRESS_BUILD) -j $(JOBS)

run: build
	./$(BUILD)/korvane-sim $(ARGS)

test: build build-asan build-stress
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure
	ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure
	ctest --test-dir $(STRESS_BUILD) -j $(JOBS) --output-on-failure

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(STRESS_BUILD)
