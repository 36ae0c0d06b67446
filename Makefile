# The two set-up commands of the project:
#   make run    install what is missing, build, run the bundled sample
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

run: build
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
