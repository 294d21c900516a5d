#!/usr/bin/env bash
# times.sh [CTEST_LOG] : after a build and a test run in ./build, the time
# each library takes, the largest first: its build (the summed times of the
# build steps of its folder: the library, its test program, their generated
# sources) and its tests (the summed times of its test program's tests, with
# their number). Both are sums, not elapsed time: on two cores the run takes
# about half of them.
# CTEST_LOG is ctest's console output (scripts/test.sh keeps it in
# build/ctest.log); without one only build times are shown.
set -euo pipefail
cd "$(dirname "$0")/../build"
log=${1:-ctest.log}
[ -f "$log" ] || log=/dev/null
map=$(mktemp)
trap 'rm -f "$map"' EXIT
build=$(pwd)
# Test number -> folder of its program ("12: Test command: /build/core/x/prog ...").
ctest -N -V 2>/dev/null | awk -v build="$build/" '
  /^[0-9]+: Test command: / {
    n = $1; sub(":", "", n); p = $4; gsub("\"", "", p)
    if (index(p, build) == 1) p = substr(p, length(build) + 1)
    sub("/[^/]*$", "", p); if (p !~ /\//) p = p == "" ? "." : p
    print n, p
  }' > "$map"
# Build steps: the last entry of each output in the ninja log (v5:
# start end mtime output hash), counted under the folder that holds it.
awk -v mapfile="$map" -v build="$build/" '
  function folder(o) {
    if (index(o, build) == 1) o = substr(o, length(build) + 1)
    if (o ~ /(^|\/)CMakeFiles\//) { sub(/\/?CMakeFiles\/.*/, "", o) }
    else if (o ~ /_autogen\//) { sub(/\/[^\/]*_autogen\/.*/, "", o) }
    else if (o ~ /\//) { sub(/\/[^\/]*$/, "", o) }
    else o = ""
    sub(/\/\.[^\/]*$/, "", o)
    return o == "" ? "." : o
  }
  BEGIN { while ((getline line < mapfile) > 0) { split(line, f, " "); prog[f[1]] = f[2] } }
  FILENAME ~ /ninja_log$/ { if ($0 !~ /^#/) step[$4] = $2 - $1; next }
  / Test +#[0-9]+: / && / sec$/ {
    n = $0; sub(/.* Test +#/, "", n); sub(/:.*/, "", n)
    p = (n in prog) ? prog[n] : "?"
    tsum[p] += $(NF - 1); tcount[p]++; seen[p] = 1
  }
  END {
    for (o in step) { p = folder(o); bsum[p] += step[o] / 1000; seen[p] = 1 }
    printf "%9s %9s %6s  %s\n", "build s", "tests s", "tests", "folder"
    for (p in seen) {
      printf "%9.1f %9.1f %6d  %s\n", bsum[p], tsum[p], tcount[p], p | "sort -k1,1rn -k2,2rn"
      bt += bsum[p]; tt += tsum[p]; tc += tcount[p]
    }
    close("sort -k1,1rn -k2,2rn")
    printf "%9.1f %9.1f %6d  %s\n", bt, tt, tc, "all"
  }' .ninja_log "$log"
