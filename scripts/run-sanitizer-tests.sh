#!/usr/bin/env bash
# Builds the unit tests with sanitizers, each build in a folder of its own, and runs them:
#   asan  AddressSanitizer and UndefinedBehaviorSanitizer (ORVAMO_SANITIZE=ON) in build-asan:
#         every unit test;
#   tsan  ThreadSanitizer (ORVAMO_TSAN=ON) in build-tsan: the thread-model test and the
#         robustness tests.
# Usage: bash scripts/run-sanitizer-tests.sh [asan|tsan|all]        (default: all)
# ORVAMO_SANITIZER_JOBS sets the build and test parallelism (default: the number of cores).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
which="${1:-all}"
jobs="${ORVAMO_SANITIZER_JOBS:-$(nproc)}"

case "$which" in
    asan|tsan|all) ;;
    *) echo "usage: $0 [asan|tsan|all]" >&2; exit 2 ;;
esac

bash "$root/scripts/install-deps.sh"

# Any report fails the run: the first error stops the test process with a non-zero status.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

# Only orvamo_tests is built; the hosting tests (and the placeholder CTest adds for an executable
# that was not built) are left out.
build_and_test() {
    local dir="$1" option="$2" selection="$3"
    local start
    start=$(date +%s)

    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVAMO_BUILD_TESTS=ON "$option" || return 1
    cmake --build "$dir" --target orvamo_tests --parallel "$jobs" || return 1
    local built
    built=$(date +%s)

    local result=0
    (cd "$dir" && xvfb-run -a ctest --output-on-failure --parallel "$jobs" --timeout 1800 $selection) || result=1

    echo "$(basename "$dir"): build $((built - start)) s, tests $(( $(date +%s) - built )) s"
    return $result
}

status=0

if [ "$which" = asan ] || [ "$which" = all ]; then
    build_and_test "$root/build-asan" -DORVAMO_SANITIZE=ON "-E NOT_BUILT|^Hosted" || status=1
fi

if [ "$which" = tsan ] || [ "$which" = all ]; then
    build_and_test "$root/build-tsan" -DORVAMO_TSAN=ON "-R ^ThreadModel|^Robustness" || status=1
fi

exit $status
