#!/usr/bin/env bash
# Builds the benchmarks (in build-bench/, with -DZK_BUILD_BENCH=ON) if needed,
# runs each of them with a fixed number of repetitions and prints one table of
# our figure, its baseline, the ratio and the goal from bench/goals.tsv.
# Exits 1 when a goal is missed or a goal's figure was not printed.
#
#   bash scripts/bench.sh [--reps N] [--build DIR] [zk_bench_name ...]
#
# Each figure is the fastest of the repetitions: load from elsewhere can only
# slow a run down. Run it on a quiet machine.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

reps=3
build=build-bench
only=()
while [ $# -gt 0 ]; do
    case "$1" in
        --reps) reps=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        -h | --help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) only+=("$1"); shift ;;
    esac
done
case "$build" in /*) ;; *) build=$root/$build ;; esac
goals=$root/bench/goals.tsv

mapfile -t all < <(sed -n 's/^add_executable(\(zk_bench_[a-z0-9_]*\).*/\1/p' bench/CMakeLists.txt)
if [ ${#only[@]} -gt 0 ]; then benches=("${only[@]}"); else benches=("${all[@]}"); fi

if ! grep -qs '^ZK_BUILD_BENCH:BOOL=ON' "$build/CMakeCache.txt"; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_BUILD_BENCH=ON >/dev/null || exit 2
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${benches[@]}" || exit 2

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
for b in "${benches[@]}"; do
    echo "running $b ($reps repetitions)" >&2
    start=$SECONDS
    (cd "$logs" && "$build/bench/$b" --benchmark_repetitions="$reps" --benchmark_color=false >"$logs/$b.log" 2>&1)
    rc=$?
    [ $rc -eq 0 ] || echo "$b ended with status $rc (its log: ${logs}/$b.log is printed below)" >&2
    [ $rc -eq 0 ] || tail -20 "$logs/$b.log" >&2
    echo "  $((SECONDS - start)) s" >&2
done

# One row per printed figure, then the goals that printed nothing.
declare -A goal text seen
while IFS=$'\t' read -r b label g t; do
    [ -n "$b" ] && [ "${b:0:1}" != "#" ] || continue
    goal["$b"$'\t'"$label"]=$g
    text["$b"$'\t'"$label"]=$t
done <"$goals"

ratio_re='^RATIO (.*[^ ]) +([-0-9.e+]+|inf|nan) +\(([^ ]+) ([-0-9.e+]+) ([a-z]*) / ([^ ]+) ([-0-9.e+]+) ([a-z]*)\)'
figure_re='^FIGURE (.*[^ ]) ([-0-9.e+]+) ([A-Za-z]+)$'
missed=0
rows=$(mktemp)
for b in "${benches[@]}"; do
    [ -f "$logs/$b.log" ] || continue
    while IFS= read -r line; do
        if [[ $line =~ $ratio_re ]]; then
            label=${BASH_REMATCH[1]} value=${BASH_REMATCH[2]}
            ours="${BASH_REMATCH[4]} ${BASH_REMATCH[5]}" base="${BASH_REMATCH[7]} ${BASH_REMATCH[8]}"
        elif [[ $line =~ $figure_re ]]; then
            label=${BASH_REMATCH[1]} value=${BASH_REMATCH[2]}
            ours="${BASH_REMATCH[2]} ${BASH_REMATCH[3]}" base="-"
        else
            continue
        fi
        key="$b"$'\t'"$label"
        g=${goal[$key]:--}
        met="-"
        if [ "$g" != "-" ]; then
            seen[$key]=1
            if awk -v v="$value" -v g="$g" 'BEGIN { exit !(v + 0 <= g + 0 && v != "nan") }'; then met=yes; else met=NO; missed=$((missed + 1)); fi
        fi
        shown=$value
        [ "$base" = "-" ] && shown="-"
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$b" "$label" "$ours" "$base" "$shown" "$g" "$met" >>"$rows"
    done < <(sed 's/\x1b\[[0-9;]*m//g' "$logs/$b.log")
done
for key in "${!goal[@]}"; do
    b=${key%%$'\t'*}
    printf '%s\n' "${benches[@]}" | grep -qx "$b" || continue
    [ -n "${seen[$key]:-}" ] && continue
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$b" "${key#*$'\t'}" "-" "-" "-" "${goal[$key]}" "NOT PRINTED" >>"$rows"
    missed=$((missed + 1))
done

{
    printf 'benchmark\tfigure\tours\tbaseline\tratio\tgoal\tmet\n'
    sort -t $'\t' -k1,1 -k2,2 "$rows"
} | awk -F '\t' '{ for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } n = NR; nf = NF }
    END { for (r = 1; r <= n; r++) { line = ""; for (i = 1; i <= nf; i++) line = line sprintf("%-" w[i] "s  ", cell[r, i]); sub(/ +$/, "", line); print line } }'
rm -f "$rows"
echo "repetitions: $reps; machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
if [ $missed -gt 0 ]; then
    echo "$missed goal(s) missed"
    exit 1
fi
echo "every goal met"
