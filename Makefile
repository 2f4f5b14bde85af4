# The two commands of the README:
#   make run   installs what the program needs, builds it alone, and starts it on the current X display
#   make test  installs that and the test toolchain, builds every preset, and runs every test
.PHONY: run test deps test-deps web build build-asan build-release test-core test-asan test-release test-web test-fuzz test-desktop test-desktop-asan test-deb test-debian13 bench clean deb

JOBS ?= $(shell nproc)

# The program's own build (make run, make deb); the test toolchain on top (everything else).
deps:
	@tools/install-deps.sh
test-deps:
	@tools/install-deps.sh --test

# The pages are built again only when something they are built from changed.
PAGES := web/dist/index.html
PAGE_INPUTS := $(wildcard web/*.html web/package.json web/package-lock.json web/tsconfig.json web/vite.config.ts) \
               $(shell find web/src web/scripts -type f 2>/dev/null)

$(PAGES): $(PAGE_INPUTS) | deps
	cd web && npm run --silent build
	@touch $@

web: $(PAGES)

# A build folder is configured once; its own build files notice a changed CMakeLists.txt.
build/%/build.ninja: CMakePresets.json | deps
	cmake --preset $* >/dev/null
	@touch $@
# The presets that build the tests and benchmarks find their libraries when configured.
build/default/build.ninja build/asan/build.ninja build/release/build.ninja: | test-deps

build: web build/default/build.ninja
	cmake --build --preset default -j $(JOBS)

build-asan: web build/asan/build.ninja
	cmake --build --preset asan -j $(JOBS)

# Release (-O3) as a packager builds it: optimiser-only warnings show here first.
build-release: web build/release/build.ninja
	cmake --build --preset release -j $(JOBS)

# Builds the program and what it links, nothing else: no tests, no benchmarks.
run: web build/run/build.ninja
	cmake --build --preset run --target pluvo -j $(JOBS)
	@if [ -z "$$DISPLAY" ]; then echo "make run: no X display (DISPLAY is not set); start Pluvo from a desktop session, or under Xvfb with DISPLAY set" >&2; exit 1; fi
	@if [ ! -x build/run/pluvo ]; then echo "make run: the desktop program was not built (build/run/pluvo is missing)" >&2; exit 1; fi
	exec build/run/pluvo

test: build build-asan build-release
	@tools/run-tests.sh

# One suite each, on the build it needs (tools/run-tests.sh names the suites).
test-core: build
	@tools/run-tests.sh core
test-asan: build-asan
	@tools/run-tests.sh asan
test-release: build-release
	@tools/run-tests.sh release
test-web: web test-deps
	@tools/run-tests.sh web
test-fuzz: test-deps
	@tools/run-tests.sh fuzz
test-desktop: build
	@tools/run-tests.sh desktop
test-desktop-asan: build-asan
	@tools/run-tests.sh desktop-asan
test-deb: build-release
	@tools/run-tests.sh deb
test-debian13: web test-deps
	@tools/run-tests.sh debian13

# The Debian package of a Release build of the program alone: build/deb/package/pluvo_<version>_<arch>.deb
deb: web build/deb/build.ninja
	cmake --build --preset deb -j $(JOBS)
	cd build/deb && cpack -G DEB

bench: build
	build/default/bench/pluvo_bench

clean:
	rm -rf build web/dist
