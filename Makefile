# Front door: `make run` sets up and starts Orvex, `make test` sets up and runs every test,
# `make install` installs it (PREFIX, default /usr/local; DESTDIR for a staged install),
# `make package` builds a Debian package, `make lint` runs clang-tidy over the tree, `make
# check-format` says which files clang-format would change.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps build test run install package bench fuzz format check-format lint clean

all: build

deps:
	@scripts/install-deps

build:
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

test: deps
	$(MAKE) build
	ctest --preset default

run: deps
	$(MAKE) build
	@if [ -x build/bin/orvex ]; then build/bin/orvex; else build/bin/orvex-tool --help; fi

install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

package: build
	cd build && cpack --config CPackConfig.cmake
	@ls build/package/*.deb

bench:
	@scripts/install-deps --bench
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	bench/run-all build-bench

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	tests/fuzz/run-all build-fuzz 60

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

check-format:
	@scripts/check-format

# clang-tidy needs the default build's compile database; LINT_DIRS narrows it (src/engine ...).
lint: deps
	$(MAKE) build
	scripts/lint $(LINT_DIRS)

clean:
	rm -rf build build-debug build-asan build-tsan build-bench build-fuzz
