# The two entry points: `make run` and `make test`.
JOBS ?= $(shell nproc)
DEBUG_DIR := build/debug
RELEASE_DIR := build/release

.PHONY: deps test unit-tests bench-smoke release debug format

deps:
	@Tools/install-dependencies.sh

debug: deps
	cmake -S . -B $(DEBUG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(DEBUG_DIR) -j $(JOBS)

release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVRA_SANITIZE=OFF -DMIVRA_BUILD_BENCH=ON
	cmake --build $(RELEASE_DIR) -j $(JOBS)

unit-tests: debug
	cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

# A short pass over every benchmark so that they keep building and running.
bench-smoke: release
	@for b in $$(find $(RELEASE_DIR)/bench -maxdepth 1 -type f -executable -name 'bench_*' | sort); do \
	    echo "== $$b"; $$b --benchmark_min_time=0.01 || exit 1; done

test: unit-tests bench-smoke

format:
	git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i
