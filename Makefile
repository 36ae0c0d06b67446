# The two set-up commands of the project:
#   make run    install what is missing, build, run the bundled sample
#   make check  install what is missing, build, run every test
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all bootstrap build run check clean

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

clean:
	rm -rf $(BUILD)
