#!/usr/bin/env bash
# Installs what is missing, builds once per configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh

jobs=$(nproc)

# Main build: every subsystem, both deliverables, tests and benchmarks.
cmake --preset release
cmake --build --preset release -j "$jobs"
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --preset release -j "$jobs"

# The standard-library subsystems again under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --preset asan -j "$jobs"

# The audio thread against the message thread for a few seconds under ThreadSanitizer: any report fails the run.
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --preset tsan

# The saved-state reader under libFuzzer (clang, AddressSanitizer, UndefinedBehaviorSanitizer) for about a minute,
# starting from the committed seed blocks. The random seed is fixed so that a run repeats what the last one tried;
# longer campaigns are run by hand. New inputs go to a scratch folder, not into the repository, and an input that
# fails is kept in build/fuzz.
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
fuzz_work=$(mktemp -d)
trap 'rm -rf "$fuzz_work"' EXIT
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build/fuzz/tests/plugin/state_fuzzer -seed=1 -max_total_time=60 -max_len=4096 -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix=build/fuzz/ "$fuzz_work" tests/plugin/state_corpus
