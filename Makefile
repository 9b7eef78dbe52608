# Set-up, build, run and test. `make run` builds the programs and opens the bundled sample
# archive; `make test` installs what the tests need when it is missing, builds everything,
# and runs every test. `make install` / `make uninstall` (PREFIX, DESTDIR) and `make deb`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX     ?= /usr/local
DESTDIR    ?=
# `make install` first installs what is missing, as `make run` does; DEPS= skips that.
DEPS       ?= deps

# The programs users run; `make run`, `make install` and `make deb` build only these.
PROGRAMS := zelkovan pkxarc arce
# What `make install` puts under PREFIX (packaging/CMakeLists.txt installs them; the install
# test checks that this list and the install agree), removed again by `make uninstall`.
INSTALLED := bin/zelkovan bin/pkxarc bin/arce \
  share/man/man1/zelkovan.1 share/man/man1/pkxarc.1 share/man/man1/arce.1 \
  share/doc/zelkovan/README.md share/doc/zelkovan/zlk.cnf.example \
  share/doc/zelkovan/cd-on-exit.md share/doc/zelkovan/zk.sh share/doc/zelkovan/zk.fish

# Debian packages the build and the tests need.
# libarchive-dev writes pkxarc's tar and ZIP output, nlohmann-json3-dev its JSON reports;
# the tests unpack that output with tar, unzip and python3's zipfile, and run the recipe for
# many machines through GNU parallel.
# groff-base and mandoc lint the man pages; dpkg-dev and file let CPack compute the Debian
# package's dependencies; clang-format checks that the sources keep the house format.
# arc, nomarch and unar make and check the committed test archives (make_fixtures.sh) and
# are the benchmarks' peers; ncompress's compress makes the type 127 members of both
# (bench/arc/setup.sh installs it too, but only when run as root).
PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libvterm-dev arc nomarch unar \
  ncompress groff-base mandoc dpkg-dev file clang-format libarchive-dev nlohmann-json3-dev \
  unzip tar parallel python3

.PHONY: all build programs run test test-asan deps clean bench install uninstall deb installed-files

all: build

deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=; else SUDO=sudo; fi; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

programs: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

run: deps programs
	cd samples && ../$(BUILD)/bin/zelkovan SAMPLE

# The programs, man pages and documents under $(DESTDIR)$(PREFIX) (binaries stripped).
install: $(DEPS) programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

uninstall:
	@for f in $(INSTALLED); do \
	  p="$(DESTDIR)$(PREFIX)/$$f"; \
	  if [ -e "$$p" ] || [ -L "$$p" ]; then echo "removing $$p"; rm -f -- "$$p" || exit 1; fi; \
	done; \
	rmdir -- "$(DESTDIR)$(PREFIX)/share/doc/zelkovan" 2>/dev/null || true

installed-files:
	@for f in $(INSTALLED); do echo "$$f"; done

# The Debian package, installing the same files under /usr, in $(BUILD)/package.
deb: deps programs
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/package/*.deb

test: deps build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DZK_SANITIZE=ON -DZK_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bin/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
