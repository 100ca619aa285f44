#!/usr/bin/env bash
# Compares the benchmark of an earlier revision with the current tree, side by side in one run:
#   bash bench/compare.sh BASE_REV [benchmark arguments...]
# e.g.  bash bench/compare.sh main --benchmark_filter='(Processor|JuceReverb)/48kHz/.*block512'
#
# BASE_REV is checked out (detached) into a throwaway worktree, build-bench-base/src, and built in
# build-bench-base/build; the current tree, with its uncommitted changes, is built in build-bench.
# Both are Release builds of orvamo_bench. The two programs then run in turn, ROUNDS times (the
# order swapped every round, so drift of the machine's load falls on both), each run with
# --benchmark_repetitions=REPETITIONS and any arguments given here. Other work on the machine only
# adds time, so the table shows, per benchmark, the smallest CPU ms per second of audio of all
# runs of each side, the ratio base/new (above 1: the new code is faster), and each side's ratio
# to juce::dsp::Reverb at the same rate and block size, measured in the same program.
#
# Environment: ORVAMO_COMPARE_ROUNDS (default 3), ORVAMO_COMPARE_REPETITIONS (default 3),
# ORVAMO_COMPARE_JOBS (build jobs, default 8). The JSON of every run stays in
# build-bench-base/results.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 BASE_REV [benchmark arguments...]" >&2
    exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
base_rev="$1"
shift
rounds="${ORVAMO_COMPARE_ROUNDS:-3}"
repetitions="${ORVAMO_COMPARE_REPETITIONS:-3}"
jobs="${ORVAMO_COMPARE_JOBS:-8}"

base_sha="$(git -C "$root" rev-parse --verify "${base_rev}^{commit}")"
new_sha="$(git -C "$root" rev-parse HEAD)"
new_label="${new_sha:0:10}"
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
    new_label="$new_label + uncommitted changes"
fi

work="$root/build-bench-base"
src="$work/src"
results="$work/results"
mkdir -p "$work"

# Reuse the worktree when it is there; a folder that git no longer knows is removed and made again.
if git -C "$src" rev-parse --is-inside-work-tree > /dev/null 2>&1 \
    && [ "$(git -C "$src" rev-parse --show-toplevel)" = "$src" ]; then
    git -C "$src" checkout --quiet --detach --force "$base_sha"
else
    rm -rf "$src"
    git -C "$root" worktree prune
    git -C "$root" worktree add --quiet --detach "$src" "$base_sha"
fi

build() {
    local source="$1" dir="$2"
    echo "== building orvamo_bench from $source in $dir"
    mkdir -p "$dir"
    cmake -S "$source" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DORVAMO_BUILD_BENCHMARKS=ON -DORVAMO_BUILD_TESTS=OFF > "$dir/compare-configure.log" 2>&1 \
        || { cat "$dir/compare-configure.log" >&2; return 1; }
    ninja -C "$dir" -j "$jobs" orvamo_bench > "$dir/compare-build.log" 2>&1 \
        || { tail -n 40 "$dir/compare-build.log" >&2; return 1; }
}

build "$src" "$work/build"
build "$root" "$root/build-bench"

base_bin="$work/build/bench/orvamo_bench"
new_bin="$root/build-bench/bench/orvamo_bench"

rm -rf "$results"
mkdir -p "$results"

run() {
    local side="$1" bin="$2" round="$3"
    shift 3
    echo "== round $round: $side"
    "$bin" --benchmark_repetitions="$repetitions" "$@" \
        --benchmark_out="$results/$side-$round.json" --benchmark_out_format=json \
        > "$results/$side-$round.log" 2>&1 \
        || { tail -n 20 "$results/$side-$round.log" >&2; return 1; }
}

extra=("$@")

for ((round = 1; round <= rounds; ++round)); do
    if ((round % 2 == 1)); then
        run base "$base_bin" "$round" "${extra[@]}"
        run new "$new_bin" "$round" "${extra[@]}"
    else
        run new "$new_bin" "$round" "${extra[@]}"
        run base "$base_bin" "$round" "${extra[@]}"
    fi
done

python3 - "$results" "${base_sha:0:10} ($base_rev)" "$new_label" << 'EOF'
import glob
import json
import os
import re
import sys

results, base_label, new_label = sys.argv[1:4]

def minima(side):
    """Smallest cpu_ms_per_audio_s per benchmark over every run and repetition of one side."""
    best, order = {}, []
    for path in sorted(glob.glob(os.path.join(results, side + "-*.json"))):
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            value = b.get("cpu_ms_per_audio_s")
            # Iterations, or the "min" aggregate when only aggregates were reported.
            if value is None or (b.get("run_type") == "aggregate" and b.get("aggregate_name") != "min"):
                continue
            name = b.get("run_name", b["name"])
            if name not in best:
                order.append(name)
                best[name] = value
            else:
                best[name] = min(best[name], value)
    return best, order

base, base_order = minima("base")
new, new_order = minima("new")
names = new_order + [n for n in base_order if n not in new]

def reference(name):
    """The juce::dsp::Reverb row at the same rate and block size, for whole-processor rows."""
    m = re.match(r"Processor(?:Automated)?/([^/]+)/.*/(block\d+)$", name)
    return "JuceReverb/%s/%s" % m.groups() if m else None

def cell(value, digits=2):
    return "-" if value is None else "%.*f" % (digits, value)

def ratio(a, b):
    return a / b if a is not None and b else None

rows = []
for name in names:
    b, n = base.get(name), new.get(name)
    ref = reference(name)
    rb = ratio(b, base.get(ref)) if ref else None
    rn = ratio(n, new.get(ref)) if ref else None
    rows.append((name, cell(b), cell(n), cell(ratio(b, n), 3), cell(rb, 1), cell(rn, 1)))

header = ("benchmark", "base ms/s", "new ms/s", "base/new", "base/juce", "new/juce")
widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]

print()
print("base: %s" % base_label)
print("new:  %s" % new_label)
print("min CPU ms per second of audio over every run; base/new above 1: the new code is faster;")
print("x/juce: that side's time over juce::dsp::Reverb at the same rate and block in the same program")
print()
fmt = "  ".join("%-*s" if i == 0 else "%*s" for i in range(len(header)))
for r in [header] + rows:
    print(fmt % tuple(v for pair in zip(widths, r) for v in pair))
EOF
