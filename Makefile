# The two commands of the README: `make run` and `make test`.
# Each installs what the machine lacks, then configures and builds with CMake.
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: setup build build-asan run test test-main test-asan bench clean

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

bench: build
	@scripts/bench.sh

clean:
	rm -rf build
