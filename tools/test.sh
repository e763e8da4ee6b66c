#!/usr/bin/env bash
# Installs what is missing, builds once per configuration and runs every test.
#
# Every stage runs even when an earlier one failed, so that a failing window test never hides a sanitizer report.
# The summary at the end has one line per stage (result, wall time, CPU time of its processes); the script exits
# non-zero when any stage failed. Stages can be picked by name: tools/test.sh asan fuzz
set -uo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh || exit 1

jobs=$(nproc)
xvfb=(xvfb-run -a -s "-screen 0 1920x1200x24")
asan_options=detect_leaks=1:abort_on_error=1
sanitizer_env=(ASAN_OPTIONS=$asan_options UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)

# Main build: every subsystem, both deliverables, tests and benchmarks; every test but the DAW's.
stage_release() {
    cmake --preset release
    cmake --build --preset release -j "$jobs"
    "${xvfb[@]}" ctest --preset release -j "$jobs" -LE ardour
}

# The VST3 bundle of the release build in a real DAW: Ardour, headless, scans, plays, saves and reloads it.
stage_ardour() {
    ctest --preset release -L ardour
}

# Every subsystem, both deliverables and every test but the DAW's again, under AddressSanitizer (with leak detection)
# and UndefinedBehaviorSanitizer. The VST3 bundle that the host tests load is built with the same sanitizers. The
# preset compiles with -O1 and line tables only, and leaves UndefinedBehaviorSanitizer out of the framework's sources:
# half the build time of -O2 -g, with the same stack traces.
stage_asan() {
    cmake --preset asan
    cmake --build --preset asan -j "$jobs"
    env "${sanitizer_env[@]}" "${xvfb[@]}" ctest --preset asan -j "$jobs"
}

# The audio thread against the message thread under ThreadSanitizer: any report fails the run.
stage_tsan() {
    cmake --preset tsan
    cmake --build --preset tsan -j "$jobs"
    TSAN_OPTIONS=halt_on_error=1 ctest --preset tsan
}

# The saved-state reader under libFuzzer (clang, AddressSanitizer, UndefinedBehaviorSanitizer), starting from the
# committed seed blocks and with a dictionary of the tokens that matter to the framework's XML reader. A fixed number
# of inputs from a fixed random seed, so that every run tries the same inputs; longer campaigns are run by hand. New
# inputs go to a scratch folder, and an input that fails is kept in build/fuzz.
# AddressSanitizer fills new memory with 0xbe, a UTF-8 continuation byte: the framework's XML reader, stepping back
# over one, lands on the terminating zero of its string and stops inside the allocation, so a read past that zero goes
# unseen. 'A' (65) is a hexadecimal digit and a name character that keeps the reader going past the allocation's end,
# where the sanitizer sees it. Every byte of an allocation is filled, not only its first 4 KiB.
stage_fuzz() {
    cmake --preset fuzz
    cmake --build --preset fuzz -j "$jobs"
    # The stage runs in a subshell of its own, so its exit is the moment to remove the scratch folder.
    fuzz_work=$(mktemp -d)
    trap 'rm -rf "$fuzz_work"' EXIT
    env "${sanitizer_env[@]}" ASAN_OPTIONS="$asan_options:malloc_fill_byte=65:max_malloc_fill_size=$((1 << 30))" \
        build/fuzz/tests/plugin/state_fuzzer -seed=1 -runs=50000 -max_len=4096 -timeout=10 -rss_limit_mb=4096 \
        -dict=tests/plugin/state_fuzz.dict -print_final_stats=1 -artifact_prefix=build/fuzz/ "$fuzz_work" \
        tests/plugin/state_corpus
}

all_stages=(release ardour asan tsan fuzz)
stages=("${@:-${all_stages[@]}}")

times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
# Sets children_cpu to the user and system seconds of every finished child process. `times` must run in this shell,
# not in a pipeline's or a substitution's subshell, which has no finished children of its own.
children_cpu=0
read_children_cpu() {
    times >"$times_file"
    children_cpu=$(awk 'NR == 2 { total = 0; for (i = 1; i <= 2; ++i) { split ($i, p, /[ms]/); total += p[1] * 60 + p[2] }
                                  printf "%.0f", total }' "$times_file")
}

summary=()
failed=0
for stage in "${stages[@]}"; do
    if ! declare -F "stage_$stage" >/dev/null; then
        echo "unknown stage: $stage (stages: ${all_stages[*]})" >&2
        exit 2
    fi
    echo "=== stage $stage"
    start=$SECONDS
    read_children_cpu
    cpu_before=$children_cpu
    # A subshell of its own, outside any condition, so that `set -e` stops the stage at its first failing step.
    (set -e; "stage_$stage")
    status=$?
    read_children_cpu
    cpu=$((children_cpu - cpu_before))
    result=passed
    if [ "$status" -ne 0 ]; then
        result="FAILED (status $status)"
        failed=1
    fi
    summary+=("$(printf 'stage %-8s %-20s wall %5d s   cpu %5d s' "$stage" "$result" $((SECONDS - start)) "$cpu")")
done

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
