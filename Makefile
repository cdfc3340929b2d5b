# Two commands do all the set-up on a fresh Debian 12 machine: `make run` and `make test`.
JOBS ?= $(shell nproc)
# CMake's own makefiles call make again; their "Entering directory" lines say nothing here.
MAKEFLAGS += --no-print-directory

.PHONY: deps run build server test bench cold-start idle-cpu tunnel-check levels-report fuzz clean

deps:
	@scripts/install-deps

# The game is built optimised in build/; the tests' build-test/ is a sanitized debug build, whose
# objects a game built for playing cannot use, so the first build here compiles everything once.
build: deps
	@test -x build/ballgame || echo "Building the game in build/ (optimised; the tests' sanitized debug build in build-test/ cannot be reused for it)"
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build -j $(JOBS) --target ballgame ballgame-server

# The game, with ballgame-server started for its run unless one already listens on 8765.
# ARGS are the game's (ARGS=--verbose shows every line of its log on the terminal).
run: build
	@scripts/run-game build/ballgame $(ARGS)

# The leaderboard's database in the foreground on 127.0.0.1:8765 (where content/Settings/app.json
# points the game), its data in the per-user data folder; Ctrl-C stops it.
server: deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build -j $(JOBS) --target ballgame-server
	@scripts/run-server

test: deps
	@cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON >/dev/null
	@cmake --build build-test -j $(JOBS) --target unit_tests
	@cd build-test && ctest --output-on-failure

bench: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build-bench -j $(JOBS) --target benchmarks
	./build-bench/benchmarks

# The game's first presented frame from its process start, beside a bare SDL window's.
RUNS ?= 15
cold-start: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build-bench -j $(JOBS) --target ballgame bare-window cold-start
	./build-bench/cold-start $(RUNS)

# The game at rest (first screen, a level before its first volley) beside bare SDL programs that
# wait for events and present at 60 Hz, on the display of DISPLAY (an Xvfb of its own).
IDLE_SECONDS ?= 30
ROUNDS ?= 3
idle-cpu: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build-bench -j $(JOBS) --target ballgame bare-idle idle-cpu
	./build-bench/idle-cpu $(IDLE_SECONDS) $(ROUNDS)

VOLLEYS ?= 10000
tunnel-check: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build-bench -j $(JOBS) --target tunnel-check
	./build-bench/tunnel-check $(VOLLEYS)

# Every shipped level played by the aiming bot, all cores at once: build/levels-report.md (the
# table and the checks of the set) and build/levels-report.png (turns to win, total health).
levels-report: deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build -j $(JOBS) --target levels-report
	./build/levels-report --out build --jobs $(JOBS)

# Every fuzz target for FUZZ_SECONDS (default 10 minutes) on all cores, growing its corpus in
# tests/fuzz/corpus/<target>/; crashers land in build-fuzz/artifacts/.
FUZZ_SECONDS ?= 600
fuzz: deps
	@scripts/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-test build-bench build-fuzz
