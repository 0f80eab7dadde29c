# The two commands of the README: `make run` and `make test`.
# Each installs what the machine lacks, then configures and builds with CMake.
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: setup build build-asan build-tsan run test test-main test-asan test-tsan bench clean

setup:
	@scripts/setup.sh

build: setup
	cmake -S . -B build $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

build-asan: setup
	cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DNIMBREL_SANITIZE=ON
	cmake --build build/asan -j $(JOBS)

run: build
	@scripts/run.sh

test-main: build
	cd build && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	cd build/asan && ctest --output-on-failure -j $(JOBS)

test: test-main test-asan

TSAN_DIR ?= build/tsan
build-tsan: setup
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DNIMBREL_TSAN=ON
	cmake --build $(TSAN_DIR) -j $(JOBS)

# The board's tests, where the board's threads meet the panel's, under ThreadSanitizer.
test-tsan: build-tsan
	cd $(TSAN_DIR) && ctest -L board --output-on-failure -j $(JOBS)

bench: build
	@scripts/bench.sh

clean:
	rm -rf build
