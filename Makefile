# One entry point for newcomers, developers and CI.
#   make deps   install the Debian packages the project needs
#   make build  Release build into build/
#   make test   sanitizer build into build-asan/ and the whole test suite
#   make test-qt6  the same tree against Qt 6 into build-qt6/ (no
#               sanitizers) and the whole test suite
#   make bench  Release build and the benchmarks (a few minutes)
#   make bench-noisy  Release build and the firmware upgrades over a noisy
#               line (drops and corruption): many minutes
#   make demo   Release build and a guided session against the simulator
#   make docs   the HTML API reference into build/docs/html
#   make gui    Release build and the desktop tool
#   make translations  refresh the desktop tool's .ts files from the code
#               (then translate the new entries and commit them)
#   make screenshots  Release build, and pictures of the desktop tool's main
#               views under Xvfb, in English and Chinese and at laptop sizes,
#               into build/screenshots/<language>/
#   make package  Release build for /usr and the Debian packages, into
#               build-package/packages/
#   make fuzz   clang build into build-fuzz/ and every fuzz target for
#               FUZZ_SECONDS each; what they find grows fuzz-corpus/
#
# CMAKE_OPTIONS goes to every configure step, for instance
#   make build CMAKE_OPTIONS="-DPARKLINK_BUILD_GUI=OFF -DPARKLINK_BUILD_GATEWAY=OFF"

PACKAGES := cmake ninja-build g++ pkg-config qtbase5-dev libqt5serialport5-dev \
            socat libbenchmark-dev clang libclang-rt-dev \
            libqt5charts5-dev qttools5-dev qttools5-dev-tools qttranslations5-l10n fonts-wqy-microhei xvfb xauth \
            mosquitto mosquitto-clients libmosquitto-dev libqt5sql5-sqlite \
            doxygen graphviz jq dpkg-dev file tshark \
            qt6-base-dev qt6-serialport-dev qt6-charts-dev qt6-tools-dev \
            qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n libqt6sql6-sqlite libgl-dev
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc)
# The suites spend most of their time waiting on real links, programs and
# timers (about one core busy in all at two at a time), so one more than
# the cores keeps them busy.
TEST_JOBS ?= $(shell echo $$(( $$(nproc) + 1 )))
FUZZ_SECONDS ?= 60
CMAKE_OPTIONS ?=

.PHONY: all deps build test test-qt6 bench bench-build bench-noisy fuzz fuzz-build fuzz-test demo docs gui translations screenshots package clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARKLINK_BUILD_TESTS=OFF $(CMAKE_OPTIONS)
	cmake --build build -j $(JOBS)

test: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DPARKLINK_SANITIZE=ON -DPARKLINK_WERROR=ON $(CMAKE_OPTIONS)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(TEST_JOBS)
	@if command -v clang++ >/dev/null 2>&1; then $(MAKE) --no-print-directory fuzz-test; \
	else echo "clang++ not found: fuzz targets not run"; fi

# Qt 5 stays the default everywhere else; this checks that the tree still
# builds and passes on Qt 6. Its own build folder, so both stay incremental.
test-qt6: deps
	cmake -S . -B build-qt6 -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DPARKLINK_QT_MAJOR=6 -DPARKLINK_WERROR=ON $(CMAKE_OPTIONS)
	cmake --build build-qt6 -j $(JOBS)
	cd build-qt6 && ctest --output-on-failure -j $(TEST_JOBS)

bench-build: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DPARKLINK_BUILD_TESTS=OFF -DPARKLINK_BUILD_TOOLS=ON -DPARKLINK_BUILD_BENCH=ON $(CMAKE_OPTIONS)
	cmake --build build-bench -j $(JOBS)

bench: bench-build
	@for b in build-bench/bench/bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; \
	done

bench-noisy: bench-build
	@echo "== build-bench/bench/bench_noisylink --noisy"; build-bench/bench/bench_noisylink --noisy

fuzz-build: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DPARKLINK_FUZZ=ON \
	  -DPARKLINK_BUILD_TESTS=OFF -DPARKLINK_BUILD_TOOLS=OFF $(CMAKE_OPTIONS)
	cmake --build build-fuzz -j $(JOBS)

# Each target for about ten seconds, as part of the test suite.
fuzz-test: fuzz-build
	cd build-fuzz/fuzz && ctest --output-on-failure -j $(JOBS)

fuzz: fuzz-build
	@for target in build-fuzz/fuzz/fuzz_*; do \
	  [ -f "$$target" ] && [ -x "$$target" ] || continue; \
	  name=$${target##*/fuzz_}; mkdir -p fuzz-corpus/$$name; echo "== fuzz_$$name"; \
	  "$$target" -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
	    -artifact_prefix=fuzz-corpus/$$name- fuzz-corpus/$$name build-fuzz/fuzz/seeds/$$name || exit 1; \
	done

demo: build
	build/tools/cli/parklink demo

docs: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARKLINK_BUILD_TESTS=OFF $(CMAKE_OPTIONS)
	cmake --build build -t docs
	@echo "API reference: build/docs/html/index.html"

gui: build
	build/tools/gui/parklink-gui

# Texts of the host layer that the window shows (field labels, link errors,
# a site's problems) are read too.
translations:
	QT_SELECT=qt5 lupdate -no-obsolete -locations none tools/gui tools/host/fields.cpp tools/host/link.cpp tools/host/siteproblems.cpp \
	  -ts tools/gui/translations/*.ts

screenshots: build
	rm -rf build/screenshots
	for language in en_GB zh_CN; do \
	  LANGUAGE=$$language LC_ALL=$$language.UTF-8 xvfb-run -a -s "-screen 0 1600x1000x24" \
	    build/tools/gui/parklink-gui --screenshots build/screenshots/$$language || exit 1; \
	done

# Its own tree: Debian's layout (/usr, lib/<multiarch>) differs from the
# /usr/local default of the other builds.
package: deps
	cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_INSTALL_PREFIX=/usr -DPARKLINK_BUILD_TESTS=OFF $(CMAKE_OPTIONS)
	cmake --build build-package -j $(JOBS)
	cd build-package && cpack -B packages
	@ls -1 build-package/packages/*.deb

clean:
	rm -rf build build-asan build-qt6 build-bench build-fuzz build-package
