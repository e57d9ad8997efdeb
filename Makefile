# TORVAL: `make run` builds and runs the main job, `make test` builds and runs all tests,
# `make workbench` opens the workbench on the example, `make screenshots` writes its views as PNGs.
BUILD ?= build
BUILD_SAN ?= build-sanitize
BUILD_CLANG ?= build-clang
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

# Debian packages the build needs; installed when missing and running as root.
DEB_PACKAGES = cmake ninja-build g++ clang make libgtest-dev libbenchmark-dev gemmi-dev tao-pegtl-dev qt6-base-dev fonts-dejavu-core poppler-utils python3 xvfb openbox

.PHONY: all deps configure build run workbench screenshots test test-sanitize check-clang bench clean

all: build

deps:
	@missing=""; for p in $(DEB_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing Debian packages:$$missing (run as root to install them)"; exit 1; \
	  fi; \
	fi

# New build folders use Ninja: it compiles a target's sources while the libraries it links are
# still being built. A folder keeps the generator it was made with.
GENERATOR = $(if $(wildcard $(1)/CMakeCache.txt),,-G Ninja)

configure: deps
	cmake -S . -B $(BUILD) $(call GENERATOR,$(BUILD)) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The example is refined in a scratch copy, so that the repository copy is never rewritten.
RUN_DIR = $(BUILD)/run-example
run: build
	rm -rf $(RUN_DIR) && mkdir -p $(RUN_DIR) && cp examples/quartz/quartz.rec examples/quartz/quartz.xy $(RUN_DIR)/
	cd $(RUN_DIR) && $(abspath $(BUILD))/apps/torval-engine quartz.rec
	@echo; echo "Final agreement ($(RUN_DIR)/%quartz.out):"; grep -a 'Rp =' "$(RUN_DIR)/%quartz.out" | tail -n 1; grep -a 'BRAGG R-FACTOR' "$(RUN_DIR)/%quartz.out"

# The workbench on a scratch copy of the example; its settings file torval.ini is made there.
WORKBENCH_DIR = $(BUILD)/workbench-example
workbench: build
	rm -rf $(WORKBENCH_DIR) && mkdir -p $(WORKBENCH_DIR) && cp examples/quartz/quartz.rec examples/quartz/quartz.xy $(WORKBENCH_DIR)/
	cd $(WORKBENCH_DIR) && $(abspath $(BUILD))/apps/torval quartz.rec

# PNG pictures of the workbench's main views, drawn without a display, for review.
SCREENSHOT_DIR = $(BUILD)/screenshots
screenshots: configure
	cmake --build $(BUILD) -j $(JOBS) --target torval-screenshots
	QT_QPA_PLATFORM=offscreen $(BUILD)/apps/torval-screenshots $(SCREENSHOT_DIR)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(BUILD_SAN) $(call GENERATOR,$(BUILD_SAN)) -DCMAKE_BUILD_TYPE=Sanitize -DTORVAL_SANITIZE=ON -DTORVAL_BENCH=OFF
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The fuzz harnesses build with Clang only (README, Fuzzing): every source file they compile must
# compile with the Clang that Debian ships. The fuzz build is configured (nothing is built) in
# $(BUILD_CLANG), and each of those files is compiled there with -fsyntax-only -Werror, its own
# options and standard (cif_document.cpp, which includes gemmi's CIF parser, is C++17), $(JOBS)
# at a time.
check-clang: deps
	cmake -S . -B $(BUILD_CLANG) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTORVAL_FUZZ=ON \
	  -DTORVAL_BENCH=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	python3 tools/check_clang.py $(BUILD_CLANG) $(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_CLANG)
