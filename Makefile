# The two set-up commands of the project:
#   make run    install what is missing, build, run the bundled sample and
#               check that the whole of it showed (scripts/run-sample.sh)
#   make check  install what is missing, build, run every test
# and, for developers, make check-sanitize (below).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all bootstrap build run check check-sanitize clean

all: build

bootstrap:
	@bash scripts/bootstrap.sh

build: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The build's thousand lines of progress go to a log; its errors are shown.
run: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@echo "make run: building in $(BUILD)/ (the build's log: $(BUILD)/build.log)"
	@if ! cmake --build $(BUILD) -j $(JOBS) >$(BUILD)/build.log 2>&1; then \
	  grep -E -B2 -A6 '(error|Error)( |:)' $(BUILD)/build.log | head -80; \
	  echo "make run: the build failed; the whole log: $(BUILD)/build.log"; \
	  exit 1; \
	fi
	@bash scripts/run-sample.sh $(BUILD)

check: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every test again in an AddressSanitizer+UndefinedBehaviorSanitizer build of
# its own; worth running before a change is called finished.
SANITIZE_BUILD ?= build-sanitize
check-sanitize: bootstrap
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUNSHOW_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
