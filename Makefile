# The two commands of the README: `make run` and `make test`.
# Each installs what the machine lacks, then configures and builds with CMake.
JOBS  ?= $(shell nproc)
space := $(subst ,, )
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# In CI (CI=true, as .ci/run is started) every build treats a warning as an error.
WERROR := $(if $(filter true 1 yes,$(CI)),-DNIMBREL_WERROR=ON)

.PHONY: setup build build-asan build-tsan run station test test-main test-asan test-tsan tidy format format-check bench package clean

setup:
	@scripts/setup.sh

build: setup
	cmake -S . -B build $(CMAKE_FLAGS) $(WERROR)
	cmake --build build -j $(JOBS)

build-asan: setup
	cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DNIMBREL_SANITIZE=ON $(WERROR)
	cmake --build build/asan -j $(JOBS)

run: build
	@scripts/run.sh

# The ward on one desktop: a local broker, three simulated beds and the ward station.
station: build
	@scripts/station.sh

test-main: build
	cd build && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	cd build/asan && ctest --output-on-failure -j $(JOBS)

# Everything CI runs: the tests, clang-tidy, the tests again under ASan+UBSan,
# the board's and the ward's tests under ThreadSanitizer.
test: test-main tidy test-asan test-tsan

TSAN_DIR ?= build/tsan
# The tests where our threads meet, under ThreadSanitizer: the board's (label
# "board": its threads and the panel's) and the ward's (label "ward": the
# broker client's network thread and its owner's, in the tests and in the
# programs the process tests start). Only the programs they run are built.
TSAN_LABELS := board ward
build-tsan: setup
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DNIMBREL_TSAN=ON $(WERROR)
	targets=$$(cmake -DBUILD_DIR=$(TSAN_DIR) "-DLABELS=$(subst $(space),;,$(TSAN_LABELS))" -P tools/tsan/labelled-targets.cmake) && \
	  cmake --build $(TSAN_DIR) -j $(JOBS) --target $$targets

# A report fails the run, whether it came from a test or a program it started
# (they are written to $(TSAN_DIR)/tsan-reports/, tools/tsan/README.md).
test-tsan: build-tsan
	rm -rf $(TSAN_DIR)/tsan-reports
	cd $(TSAN_DIR) && ctest -L '^($(subst $(space),|,$(TSAN_LABELS)))$$' --output-on-failure -j $(JOBS); \
	  status=$$?; $(CURDIR)/tools/tsan/show-reports.sh tsan-reports && exit $$status

# clang-tidy (.clang-tidy) over every source under src/, with build/'s flags.
tidy: build
	JOBS=$(JOBS) tools/tidy/run-tidy.sh build

# The C++ sources against .clang-format: format-check names the files that
# differ, format rewrites them in place (tools/format/check-format.sh).
format: setup
	tools/format/check-format.sh --fix

format-check: setup
	tools/format/check-format.sh

bench: build
	@scripts/bench.sh

# The Debian package, build/nimbrel_<version>_<arch>.deb, from the build as it is.
package: build
	cd build && cpack -G DEB

clean:
	rm -rf build
