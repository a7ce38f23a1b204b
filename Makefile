# make run   - install what is missing, build the program and the cloud emulator, start Velbin
# make test  - install what is missing (test tools too), build everything, run every test (offscreen)
# make bench - build and run the benchmarks (optimised build)
# make package - pack an optimised build of the program as a Debian package (in build-package/)
# make fuzz  - build the fuzz targets with clang and run each FUZZ_SECONDS seconds
# JOBS=n sets how many compilers run at once (default: the core count; see README).

BUILD ?= build
GENERATOR ?= Ninja
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=
TARGET ?= all
# Sanitizers run on the tests of the core, the models and the stores.
ASAN_GROUPS ?= Arch;VelCore;Models;Utilities;Data;Cloud;Notifications;GoogleCalendar;Auth;SystemCalendar;Sync;Onboarding;DaySummary;Events
FUZZ_BUILD ?= build-fuzz
PACKAGE_BUILD ?= build-package
# What make run builds: the program and the local cloud emulator, no tests.
RUN_TARGETS = velbin velbin-cloud-emulator
FUZZ_SECONDS ?= 60
FUZZ_CXX ?= clang++-14

# Cache hits across clones in other folders.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

.PHONY: deps test-deps configure build run test bench asan fuzz clean package

deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --test

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug $(CMAKE_ARGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(TARGET)

# The local cloud emulator: started once in the background, data in the build folder.
EMULATOR_PORT ?= 9099
EMULATOR_DATA ?= $(CURDIR)/$(BUILD)/cloud-emulator.sqlite

# The emulator's own routes answer only to its admin token (kept beside its data).
EMULATOR_TOKEN = $(EMULATOR_DATA).admin-token
EMULATOR_PROBE = curl -sf -o /dev/null -H "Authorization: Bearer $$(cat '$(EMULATOR_TOKEN)' 2>/dev/null)" \
  "http://127.0.0.1:$(EMULATOR_PORT)/emulator/v1/projects/velbin-local/oobCodes"

run: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	@if ! $(EMULATOR_PROBE); then \
	  echo "Starting velbin-cloud-emulator on 127.0.0.1:$(EMULATOR_PORT) (log $(BUILD)/cloud-emulator.log)"; \
	  umask 077; nohup $(BUILD)/Tools/cloud-emulator/velbin-cloud-emulator --port $(EMULATOR_PORT) --data "$(EMULATOR_DATA)" \
	    > $(BUILD)/cloud-emulator.log 2>&1 & \
	  for i in 1 2 3 4 5 6 7 8 9 10; do \
	    $(EMULATOR_PROBE) && break; sleep 0.3; \
	  done; \
	fi
	scripts/install-desktop-entry $(BUILD)/Sources/App/velbin
	FIREBASE_AUTH_EMULATOR_HOST=127.0.0.1:$(EMULATOR_PORT) FIRESTORE_EMULATOR_HOST=127.0.0.1:$(EMULATOR_PORT) \
	  GCLOUD_PROJECT=velbin-local $(BUILD)/Sources/App/velbin

# A folder configured before googletest was installed (make run) has no tests: configured again.
test: test-deps configure
	@grep -q '^GTest_DIR:PATH=/' $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS) --target $(TARGET)
	cd $(BUILD) && JOBS=$(JOBS) QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300

bench: test-deps
	cmake -S . -B build-bench -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVELBIN_TESTS=OFF -DVELBIN_BENCHMARKS=ON
	cmake --build build-bench -j $(JOBS)
	scripts/run-benchmarks build-bench

# An optimised build of the program alone, in a folder of its own, packed with CPack.
package: deps
	scripts/build-package $(PACKAGE_BUILD) $(JOBS)

# The tests again with address and undefined-behaviour sanitizers.
asan:
	$(MAKE) test BUILD=build-asan TARGET=velbin_tests CMAKE_ARGS="-DVELBIN_SANITIZE=ON -DVELBIN_TEST_GROUPS='$(ASAN_GROUPS)'"

# The parsers of outside data under libFuzzer, ASan and UBSan (own build folder).
fuzz: test-deps
	cmake -S . -B $(FUZZ_BUILD) -G $(GENERATOR) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DVELBIN_TESTS=OFF -DVELBIN_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target velbin_fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/run-fuzz $(FUZZ_BUILD)

clean:
	rm -rf build build-asan build-bench build-fuzz build-package
