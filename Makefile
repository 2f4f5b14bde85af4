# The two commands of the README:
#   make run   installs what is missing, builds, and starts Pluvo on the current X display
#   make test  installs what is missing, builds every preset, and runs every test
.PHONY: run test deps web build build-asan build-release test-core test-asan test-web test-fuzz test-desktop bench clean deb

JOBS ?= $(shell nproc)

deps:
	@tools/install-deps.sh

web: deps
	@if [ -f web/package.json ]; then cd web && npm run --silent build; fi

build: web
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

build-asan: web
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

# Release (-O3) as a packager builds it: optimiser-only warnings show here first.
build-release: web
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ]; then echo "make run: no X display (DISPLAY is not set); start Pluvo from a desktop session, or under Xvfb with DISPLAY set" >&2; exit 1; fi
	@if [ ! -x build/default/pluvo ]; then echo "make run: the desktop program was not built (build/default/pluvo is missing)" >&2; exit 1; fi
	exec build/default/pluvo

test: build build-asan build-release
	@tools/run-tests.sh

# The Debian package of the Release build: build/release/package/pluvo_<version>_<arch>.deb
deb: build-release
	cd build/release && cpack -G DEB

bench: build
	build/default/bench/pluvo_bench

clean:
	rm -rf build web/dist
