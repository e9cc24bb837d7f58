# The two entry points: `make run` and `make test`.
JOBS ?= $(shell nproc)
DEBUG_DIR := build/debug
RELEASE_DIR := build/release
TSAN_DIR := build/tsan

.PHONY: deps configure-release run test unit-tests thread-tests release debug format

deps:
	@Tools/install-dependencies.sh

# The tests, the demo game and the benchmarks, under the sanitizers: CTest
# also plays the demo and runs each benchmark briefly.
debug: deps
	cmake -S . -B $(DEBUG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIVRA_BUILD_BENCH=ON
	cmake --build $(DEBUG_DIR) -j $(JOBS)

configure-release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVRA_SANITIZER=none -DMIVRA_BUILD_BENCH=ON -DMIVRA_BUILD_TESTS=OFF

release: configure-release
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# Builds the player and the demo game beside it, and plays the demo in batch
# mode; its log goes to the terminal.
run: configure-release
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target demo
	cd $(RELEASE_DIR)/Demo && ./player -batchmode -logfile

unit-tests: debug
	cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The code that runs on several threads, once more under ThreadSanitizer.
THREAD_TESTS := Runtime_Threads_[A-Za-z]*|Runtime_Mono_ScriptingBindingThreadTests|Runtime_Serialize_Persistent_[A-Za-z]*ThreadTests|Runtime_Misc_Preload_[A-Za-z]*ThreadTests|Runtime_Misc_CloneWhileLoadingThreadTests|Runtime_Export_WWWTests|PlatformDependent_CommonWebPlugin_MivraWebStreamTests|Runtime_Filters_SkinningThreadTests|Runtime_Dynamics_SkinnedClothThreadTests|Runtime_Audio_AudioClipTests|Runtime_Audio_Kit_Tests
thread-tests: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIVRA_SANITIZER=thread
	@targets=$$(ninja -C $(TSAN_DIR) -t targets all | grep -oE '^($(THREAD_TESTS)):' | tr -d : | grep -E 'Tests$$' | sort -u); \
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $$targets || exit 1; \
	for t in $$targets; do path=$$(find $(TSAN_DIR)/Tests -type f -name $$t); \
	    echo "== $$t"; TSAN_OPTIONS=halt_on_error=1 $$path --gtest_brief=1 || exit 1; done

test: unit-tests thread-tests

format:
	git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i
