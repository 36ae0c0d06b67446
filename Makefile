# The two set-up commands of the project:
#   make run    install what is missing, build the programs, their data and
#               the samples (not the tests), run the bundled sample and
#               check that the whole of it showed (scripts/run-sample.sh)
#   make check  install what is missing, build everything, run every test
# and, for developers, make check-sanitize (below). Where the project
# checks itself (check, check-sanitize, the CI run) a compiler warning is
# an error; in `make run` and `make build` it is not.
BUILD ?= build
JOBS ?= $(shell nproc)
SHELL := /bin/bash

.PHONY: all bootstrap build run check check-sanitize clean

all: build

bootstrap:
	@bash scripts/bootstrap.sh

# Everything: the programs, the test programs and the benchmarks.
build: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Only what the sample and a user need (the `programs` target). The build's
# own lines go to a log; shown are its progress, a line for each finished
# target with the share of the build done, and on failure its errors.
run: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@echo "make run: building the programs in $(BUILD)/ (the build's log: $(BUILD)/build.log)"
	@set -o pipefail; \
	if ! cmake --build $(BUILD) -j $(JOBS) --target programs 2>&1 | tee $(BUILD)/build.log | \
	    awk -f scripts/build-progress.awk; then \
	  grep -E -B2 -A6 '(error|Error)( |:)' $(BUILD)/build.log | head -80; \
	  echo "make run: the build failed; the whole log: $(BUILD)/build.log"; \
	  exit 1; \
	fi
	@bash scripts/run-sample.sh $(BUILD)

# `make check` shares its build with `make run`; turning -Werror on here
# would change every compile line and rebuild all that `make run` built.
# So the check reads its own build's log instead: a warning in it fails the
# check just as -Werror would (a fresh clone, as in the CI run, compiles and
# so checks every file).
check: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@set -o pipefail; cmake --build $(BUILD) -j $(JOBS) 2>&1 | tee $(BUILD)/check-build.log
	@if grep -q 'warning:' $(BUILD)/check-build.log; then \
	  grep 'warning:' $(BUILD)/check-build.log | head -20; \
	  echo "make check: the build gave warnings; they are errors where the project checks itself"; \
	  exit 1; \
	fi
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every test again in an AddressSanitizer+UndefinedBehaviorSanitizer build of
# its own; worth running before a change is called finished.
SANITIZE_BUILD ?= build-sanitize
check-sanitize: bootstrap
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUNSHOW_SANITIZE=ON -DRUNSHOW_WERROR=ON >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
