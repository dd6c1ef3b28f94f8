# The two commands of README.md: `make play` and `make test`; `make fuzz` for the fuzzers.
# Each installs only what it needs: `play` the build and the game, `test` also the test and
# benchmark tools, `fuzz` also clang and libFuzzer.
PRESET ?= release
BUILD := build/$(PRESET)
JOBS ?= $(shell nproc)
# Whether the tree was configured with the tests and benchmarks.
WITH_TESTS = $(shell grep -qs '^OREBASE_BUILD_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt && echo yes)

.PHONY: web web-test deps deps-test configure configure-test build play test bench fuzz art package clean

deps:
	@scripts/deps.sh play

deps-test:
	@scripts/deps.sh test

# A fresh tree for playing leaves the tests and benchmarks out, so it needs none of their packages.
configure: deps
	@test -f $(BUILD)/build.ninja || cmake --preset $(PRESET) -DOREBASE_BUILD_TESTS=OFF -DOREBASE_BUILD_BENCH=OFF

# CMAKE_ARGS: more cmake arguments (the CI build gives -DOREBASE_WERROR=ON); when given they
# are applied to an existing tree too.
CMAKE_ARGS ?=
configure-test: deps-test
	@if [ -n "$(CMAKE_ARGS)" ] || ! [ -f $(BUILD)/build.ninja -a "$(WITH_TESTS)" = yes ]; then \
	  cmake --preset $(PRESET) -DOREBASE_BUILD_TESTS=ON -DOREBASE_BUILD_BENCH=ON $(CMAKE_ARGS); fi

build: configure-test
	cmake --build $(BUILD) -j $(JOBS)

play: configure
	cmake --build $(BUILD) -j $(JOBS) --target orebase
	$(BUILD)/orebase play

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

# Builds the libFuzzer targets (clang, sanitizers) and runs each for FUZZ_SECONDS seconds,
# FUZZ_JOBS of them at once (default: one per core).
# FUZZ_CONFIGURE: extra cmake arguments for a fresh fuzz tree.
FUZZ_SECONDS ?= 300
FUZZ_CONFIGURE ?=
fuzz:
	@scripts/deps.sh fuzz
	@test -f build/fuzz/build.ninja || cmake --preset fuzz $(FUZZ_CONFIGURE)
	cmake --build build/fuzz -j $(JOBS) --target fuzz_all
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run.sh

# A Debian package of the game (build/package/orebase_<version>_<arch>.deb): the binary, the
# scenes and models, the desktop entry, icons and metainfo, checked by their validators first.
PACKAGE_BUILD := build/package
package:
	@scripts/deps.sh package
	@test -f $(PACKAGE_BUILD)/build.ninja || cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DOREBASE_BUILD_TESTS=OFF -DOREBASE_BUILD_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target orebase
	desktop-file-validate packaging/org.orebase.orebase.desktop
	appstreamcli validate --no-net --explain $(PACKAGE_BUILD)/generated/org.orebase.orebase.metainfo.xml
	cd $(PACKAGE_BUILD) && cpack -G DEB
	@ls $(PACKAGE_BUILD)/*.deb

# The browser game in build/web/ (Emscripten; its libraries from Debian's source packages,
# fetched once into build/web-deps/). Serve the folder: python3 web/serve.py --isolated.
web:
	@scripts/deps.sh web
	@scripts/web_sources.sh build/web-deps
	JOBS=$(JOBS) scripts/web_build.sh

# The browser checks in headless Chromium, against the native game's reports.
web-test: web
	@test -f $(BUILD)/build.ninja || cmake --preset $(PRESET) -DOREBASE_BUILD_TESTS=OFF -DOREBASE_BUILD_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS) --target orebase
	@# npm comes with some node packages and is a Debian package of its own with others.
	@command -v npm > /dev/null || apt-get install -y --no-install-recommends npm
	@test -d build/web-node/node_modules/playwright-core || npm install --prefix build/web-node --no-audit --no-fund --silent playwright-core@1
	node web/test/web_test.js --web build/web --native $(BUILD)/orebase

# Regenerates assets/models/*.glb from the Blender scripts in tools/art/ (needs
# blender; building, testing and playing only read the committed files).
ART_SCRIPTS := $(filter-out tools/art/artlib.py,$(wildcard tools/art/*.py))
art:
	@scripts/deps.sh art
	@for s in $(ART_SCRIPTS); do echo "== $$s"; blender -b --factory-startup --python $$s 2>&1 | grep -E "^wrote|Error|Traceback" || exit 1; done

clean:
	rm -rf build
