# The front door: `make run` and `make test` install what is missing, build, and go.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
CMAKE ?= cmake

# Optimised, with debug information. CI holds warnings as errors, and keeps only the line
# tables, which backtraces and the sanitizers' reports need: with full information the test
# executables took gigabytes of disk, and a CI machine short of space stopped the build. Both
# are given every time, so a build folder configured one way and then the other follows.
OPT := -O2 -g -DNDEBUG
WERROR := OFF
ifeq ($(CI),true)
OPT := -O2 -g1 -DNDEBUG
WERROR := ON
endif
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(OPT)" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$(OPT)" -DVEXA_WERROR=$(WERROR)

SHOT := $(BUILD)/vexa-screenshot.png

.PHONY: all deps build run demo test test-sanitize bench fuzz clean

all: build

deps:
	@scripts/install-deps

build: deps
	@$(CMAKE) -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@$(CMAKE) --build $(BUILD) -j $(JOBS)

# Starts the live application. Without a display it runs under Xvfb, saves a screenshot and
# says where.
run: build
	@scripts/run-vexa $(BUILD) $(SHOT)

# Starts on the built-in sample catalogue.
demo: build
	@scripts/run-vexa $(BUILD) $(SHOT) --route=home

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
ifeq ($(CI),true)
	@$(MAKE) --no-print-directory test-sanitize
endif

# The unit tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer. GCC's
# instrumentation makes it warn falsely inside the standard library (<regex>), so warnings do
# not stop this build; the plain build above holds them as errors. It is optimised less and
# carries only line tables, which the sanitizers' reports need: that nearly halves its time.
SANITIZE_OPT := -O1 -g1 -DNDEBUG
test-sanitize: deps
	@$(CMAKE) -S . -B $(SANITIZE_BUILD) $(CMAKE_FLAGS) -DVEXA_WERROR=OFF -DVEXA_SANITIZE=ON -DVEXA_BENCH=OFF \
		"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(SANITIZE_OPT)" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$(SANITIZE_OPT)" >/dev/null
	@$(CMAKE) --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ctest --output-on-failure -j $(JOBS) -L unit

# Every fuzz target built with clang's libFuzzer, the libraries under test instrumented too, each
# run for FUZZ_SECONDS (60 by default) over its corpus. A folder of its own; not part of `make test`.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CC ?= clang-19
FUZZ_CXX ?= clang++-19
fuzz:
	@scripts/install-deps --fuzz
	@$(CMAKE) -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=$(FUZZ_CC) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
		"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
		-DVEXA_FUZZ=ON -DVEXA_WERROR=OFF -DVEXA_BENCH=OFF >/dev/null
	@$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS) --target vexa_fuzz
	@scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	@scripts/run-benchmarks $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
