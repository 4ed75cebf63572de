# Front door: `make run` builds the simulator alone and boots the board, `make test` builds and runs every
# test (normal build, and an AddressSanitizer + UBSan build whose collector collects on every allocation).
# Build output is one progress line; V=1 shows every command.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
V ?= 0

.DEFAULT_GOAL := help
.PHONY: help run sim test build build-asan deps clean fuzz

ifeq ($(V),1)
QUIET :=
NATIVE_FLAGS := --no-print-directory VERBOSE=1
else
QUIET := 2>&1 | tools/build-progress.sh
NATIVE_FLAGS := --no-print-directory
endif
CONFIGURE = cmake -S . -B $(1) $(2) > /dev/null
NORMAL_OPTIONS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE=OFF -DKV_GC_STRESS=OFF
ASAN_OPTIONS := -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_GC_STRESS=ON

help:
	@echo "make run    build the simulator and boot the board, console on this terminal (Ctrl-] quits)"
	@echo "            ARGS='...' passes options to it, e.g. make run ARGS='--image my.img' or ARGS=--pty;"
	@echo "            build/korvane-sim --help lists them all"
	@echo "make sim    build only the simulator, build/korvane-sim"
	@echo "make test   build everything twice (normal, and ASan + UBSan) and run every test"
	@echo "make build  build everything (simulator, unit tests, fuzzers, tools) in $(BUILD)/"
	@echo "make build-asan   the same with AddressSanitizer + UBSan, in $(ASAN_BUILD)/"
	@echo "make deps   install the Debian packages the build needs (as root), or name them"
	@echo "make fuzz   run each fuzzer for FUZZ_SECONDS (default 60), growing its corpus in $(BUILD)/fuzz/"
	@echo "make clean  remove the build folders"
	@echo "Options: JOBS=N parallel compiles (default: all cores), V=1 verbose build output"

deps:
	@tools/setup-deps.sh

# Configured every time (cheap), so a tree configured with other options gets these.
sim: deps
	@$(call CONFIGURE,$(BUILD),$(NORMAL_OPTIONS))
	@set -o pipefail; cmake --build $(BUILD) -j $(JOBS) --target korvane-sim -- $(NATIVE_FLAGS) $(QUIET)

build: deps
	@$(call CONFIGURE,$(BUILD),$(NORMAL_OPTIONS))
	@set -o pipefail; cmake --build $(BUILD) -j $(JOBS) -- $(NATIVE_FLAGS) $(QUIET)

# Sanitizers and the collector's debug mode (a collection before every allocation) in one build: a missed
# root becomes a use of freed memory that the sanitizer reports at once.
build-asan: deps
	@$(call CONFIGURE,$(ASAN_BUILD),$(ASAN_OPTIONS))
	@set -o pipefail; cmake --build $(ASAN_BUILD) -j $(JOBS) -- $(NATIVE_FLAGS) $(QUIET)

run: sim
	@./$(BUILD)/korvane-sim $(ARGS)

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
