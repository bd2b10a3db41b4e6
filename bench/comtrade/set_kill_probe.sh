#!/usr/bin/env bash
# Kills the COMTRADE export at each call that changes a folder's names while
# it writes a set over an earlier one (each rename, link, unlink, mkdir and
# rmdir, the first, the second... of each), and lists what the folder holds
# then. Every name of the set must lead to a whole file, the earlier one or
# the new one; hidden names left (stand-ins' folders, second names) are
# listed. A row per kill, then a verdict; exit status 1 when a name was
# missing or a file was neither.
#
#   bench/comtrade/set_kill_probe.sh PROBE [--no-replace-nothing-rename] [--no-hard-links]
#
# PROBE: the hmizeb_comtrade_set_probe binary (built with HMIZEB_BENCH=ON);
# the options go to it. Needs strace.
set -euo pipefail
probe=$1
shift
scratch=$(mktemp -d "${TMPDIR:-/tmp}/hmizeb-kill-probe-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

names=(set.hdr set.cfg set.dat)
earlier() {
  local name
  mkdir -p "$1"
  for name in "${names[@]}"; do printf 'earlier %s\r\n' "$name" >"$1/$name"; done
}

# The new set, written without a kill, for comparison.
earlier "$scratch/ref"
"$probe" "$scratch/ref" "$@" 2>/dev/null || { echo "the probe fails without a kill" >&2; exit 2; }

# What a name of the set leads to: "old", "new", "missing" or "OTHER".
state() {
  local dir=$1 n=$2
  if [[ ! -e $dir/$n ]]; then echo missing
  elif cmp -s "$dir/$n" "$scratch/ref/$n"; then echo new
  elif [[ $(cat "$dir/$n") == "earlier $n"$'\r' ]]; then echo old
  else echo OTHER; fi
}

bad=0
kills=0
for call in rename renameat renameat2 link linkat unlink unlinkat mkdir mkdirat rmdir; do
  n=1
  while :; do
    dir=$scratch/$call-$n
    earlier "$dir"
    set +e
    (strace -f -qq -o /dev/null -e trace="$call" -e inject="$call":signal=KILL:when=$n "$probe" "$dir" "$@"; exit $?) 2>/dev/null
    status=$?
    set -e
    if [[ $status -ne 137 ]]; then
      # Not killed: the call was made fewer than n times.
      if [[ $n -eq 1 ]]; then echo "$call: never called"; fi
      rm -rf "$dir"
      break
    fi
    kills=$((kills + 1))
    row="$call #$n:"
    for name in "${names[@]}"; do
      s=$(state "$dir" "$name")
      row+=" $name $s,"
      if [[ $s == missing || $s == OTHER ]]; then bad=1; fi
    done
    hidden=$(cd "$dir" && find . -mindepth 1 -name '.*' -printf '%P%y ' | sed 's/d /\/ /g; s/f / /g')
    echo "$row hidden: ${hidden:-none}"
    n=$((n + 1))
  done
done
echo "$kills kills; $( ((bad)) && echo 'a name was missing or held another file' || echo 'every name a whole file at every kill')"
exit $bad
