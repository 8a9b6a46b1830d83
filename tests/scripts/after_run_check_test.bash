#!/usr/bin/env bash
# after_run_check_test.bash <after_run_check.bash> <scratchwatch>: the after-run check's rules, a
# case a row, against folders of the test's own. A run is a process here that makes what it is
# told; another process makes entries beside it. Every maker acts while the watcher is stopped, so
# that a maker meant to be gone is gone before the watcher reads its entry; where a case needs a
# busy machine, the test makes it busy itself meanwhile.
set -euo pipefail
library="$1"
scratchwatch="$2"
if [[ "$(id -u)" != 0 ]]; then
  echo "skipped: the watcher needs root (fanotify and the process connector)"
  exit 77
fi
source "$library"

scratch="$(mktemp -d /tmp/mirendale-after-run-check-XXXXXX)"
place="$scratch/place"
mkdir "$place" "$scratch/work"
# A probe of the suite's name that stays until it is ended.
cp /bin/sleep "$scratch/blkid"
run=""
cleanup() {
  if [[ -n "$run" ]]; then kill -KILL "$run" 2>/dev/null || true; fi
  # The makers that stay each noted their own number.
  if [[ -f "$scratch/pids" ]]; then
    while read -r pid; do kill -KILL "$pid" 2>/dev/null || true; done <"$scratch/pids"
  fi
  check_abandon
  rm -rf "$scratch"
}
trap cleanup EXIT
check_places=("$place")
check_work="$scratch/work"
check_watcher="$scratchwatch"
check_probe_seconds=1
export MIRENDALE_TEST_RUN="after-run-check-$$"

# The run: a process that runs each order it reads in a child of its own, and says when it has.
mkfifo "$scratch/orders" "$scratch/done"
(
  exec 3<"$scratch/orders" 4>"$scratch/done"
  while read -r order <&3; do
    bash -c "$order" 3<&- 4>&- || true
    echo >&4
  done
) &
run=$!
exec 5>"$scratch/orders" 6<"$scratch/done"
in_the_run() {
  printf '%s\n' "$1" >&5
  read -r _ <&6
}
# Another process of the machine: a session of its own and no mark.
elsewhere() { env -u MIRENDALE_TEST_RUN setsid bash -c "$1" 5>&- 6<&-; }
# A process outside the run that carries its mark.
marked() { setsid bash -c "$1" 5>&- 6<&-; }
# As the root relaunch starts its launcher: through a child that ends at once, in a session of
# its own with a fresh environment.
relaunched() { printf '( setsid env -i /bin/sh -c %q & )' "$1"; }

# The shell that makes the entry stays (its number noted; started in the background), or ends
# at once (noted too, to wait for its end).
stays() { printf '/bin/sh -c %q &' ": >$place/$1; echo \$\$ >>$scratch/pids; exec /bin/sleep 600"; }
ends() { printf ': >%q; echo $$ >>%q' "$place/$1" "$scratch/gone"; }
# Made outside the watched folder, then moved in; the mover ends at once.
moved_in() { printf ': >%q; mv %q %q; echo $$ >>%q' "$scratch/$1" "$scratch/$1" "$place/$1" "$scratch/gone"; }
probe() { printf '/bin/sh -c %q &' "echo \$\$ >>$scratch/pids; exec $scratch/blkid 600"; }

# Whether every process noted in the file is gone (ended, or left unreaped).
all_gone() {
  local pid state
  [[ -f "$1" ]] || return 0
  while read -r pid; do
    state="$(cat "/proc/$pid/stat" 2>/dev/null)" || continue
    state="${state##*) }"
    [[ "${state:0:1}" == Z ]] || return 1
  done <"$1"
}

failures=0
expect() {
  local what="$1" report="$2" shown="$3"
  if grep -qF -- "$what" <<<"$report"; then
    [[ "$shown" == yes ]] && return 0
    echo "FAIL: $what is blamed on the run" >&2
  else
    [[ "$shown" == no ]] && return 0
    echo "FAIL: $what is not found" >&2
  fi
  failures=$((failures + 1))
}

# The watcher follows the run; a round cannot go on without it.
watch_the_run() {
  check_begin "$run"
  [[ -n "$check_fallback" ]] || return 0
  echo "FAIL: the watcher did not begin: $check_fallback" >&2
  exit 1
}

# Round one: whose each entry is.
watch_the_run
# An entry a row: its name, who makes it, what the maker does, and whether it counts.
cases=(
  "mirendale-run|in_the_run|$(stays mirendale-run)|yes"
  "mirendale-run-gone|in_the_run|$(ends mirendale-run-gone)|yes"
  "mirendale-run-removed|in_the_run|$(ends mirendale-run-removed); rm $place/mirendale-run-removed|no"
  "mirendale-run-moved-in|in_the_run|$(moved_in mirendale-run-moved-in)|yes"
  "mirendale-other-moved-in|elsewhere|$(moved_in mirendale-other-moved-in)|no"
  "mirendale-relaunched|in_the_run|$(relaunched "$(stays mirendale-relaunched)")|yes"
  "mirendale-relaunched-gone|in_the_run|$(relaunched "$(ends mirendale-relaunched-gone)")|yes"
  "mirendale-other|elsewhere|$(stays mirendale-other)|no"
  "mirendale-other-gone|elsewhere|$(ends mirendale-other-gone)|no"
  "mirendale-marked|marked|$(stays mirendale-marked)|yes"
  "not-of-the-suite|in_the_run|$(stays not-of-the-suite)|no"
)
# Every maker that stays notes its number, and so does every one that ends, the probes' included.
staying=$(($(printf '%s\n' "${cases[@]}" | grep -c "$scratch/pids") + 2))
ending=$(printf '%s\n' "${cases[@]}" | grep -c "$scratch/gone")
kill -STOP "$check_watcher_pid"
for row in "${cases[@]}"; do
  IFS='|' read -r _ maker order _ <<<"$row"
  "$maker" "$order"
done
# Probes: the run's relaunched one still lives, another process's does not count.
in_the_run "$(relaunched "$(probe)")"
elsewhere "$(probe)"
# The relaunched children are on their own: waited for until every entry is made, every maker
# that stays is noted and every one that ends has ended.
for _ in $(seq 1 300); do
  [[ "$(grep -c . "$scratch/pids" 2>/dev/null)" == "$staying" &&
    "$(grep -c . "$scratch/gone" 2>/dev/null)" == "$ending" ]] &&
    all_gone "$scratch/gone" && break
  sleep 0.1
done
kill -CONT "$check_watcher_pid"
check_end 2>"$scratch/report" && {
  echo "FAIL: the check passed a run that left entries behind" >&2
  failures=$((failures + 1))
}
report="$(cat "$scratch/report")"
if grep -q '^After-run check:' <<<"$report"; then
  echo "FAIL: the watcher that followed the run fell back" >&2
  failures=$((failures + 1))
fi
for row in "${cases[@]}"; do
  IFS='|' read -r entry _ _ counted <<<"$row"
  expect "$place/$entry " "$report" "$counted"
done
probes="$(sed -n '/^Probe children/,$p' <<<"$report")"
if [[ "$(grep -c "blkid 600" <<<"$probes")" != 1 ]]; then
  echo "FAIL: the run's relaunched probe alone should be named:" >&2
  failures=$((failures + 1))
fi
echo "$report"
while read -r pid; do kill -KILL "$pid" 2>/dev/null || true; done <"$scratch/pids"
rm -f "$scratch/pids" "$scratch/gone" "$place"/*

# Round two: the product's own folders on the machine. One is missing with its parent there, one
# is missing down a way still to be made, one is there already, one is made by another process.
machine="$scratch/machine"
mkdir -p "$machine/run" "$machine/home" "$machine/cache/Mirendale" "$machine/log"
check_owned=("$machine/run/Mirendale" "$machine/home/.local/state/Mirendale" "$machine/cache/Mirendale"
  "$machine/log/Mirendale")
watch_the_run
# An entry a row: its path, who makes it, what the maker does, and whether it counts.
owned_cases=(
  "$machine/run/Mirendale|in_the_run|mkdir $machine/run/Mirendale|yes"
  "$machine/home/.local|in_the_run|mkdir -p $machine/home/.local/state|yes"
  "$machine/cache/Mirendale/XPC-1.log|in_the_run|: >$machine/cache/Mirendale/XPC-1.log|yes"
  "$machine/cache/Mirendale/other.log|elsewhere|: >$machine/cache/Mirendale/other.log|no"
  "$machine/log/Mirendale|elsewhere|mkdir $machine/log/Mirendale|no"
  "$machine/run/not-the-products|in_the_run|mkdir $machine/run/not-the-products|no"
)
for row in "${owned_cases[@]}"; do
  IFS='|' read -r _ maker order _ <<<"$row"
  "$maker" "$order"
done
check_end 2>"$scratch/report" && {
  echo "FAIL: the check passed a run that made the product's own folders" >&2
  failures=$((failures + 1))
}
report="$(cat "$scratch/report")"
for row in "${owned_cases[@]}"; do
  IFS='|' read -r entry _ _ counted <<<"$row"
  expect "$entry " "$report" "$counted"
done
echo "$report"
rm -rf "$machine/run/Mirendale" "$machine/home/.local" "$machine/log/Mirendale" "$machine/cache/Mirendale"/*

# Rounds where the watcher loses events while it is stopped and the machine is busy: the run's
# entry made meanwhile still counts, and the check says why it fell back. A round a row: what
# makes the machine busy before the run's entry is made, the room of the watcher's process feed,
# what happens after, the entry and the reason.
flood_entries() { elsewhere "cd $place && touch other-{1..17000}"; }
# Short-lived processes of another session, while the feed holds only a few of their reports.
flood_processes() { elsewhere 'for i in $(seq 300); do (:); done'; }
# Another process takes the number of the run's maker, ended by then (as root, the number the
# next fork takes can be set; tried again where a process of the machine took it first).
take_the_number_again() {
  local taken
  taken="$(tail -n 1 "$scratch/gone")"
  for _ in $(seq 1 200); do
    echo "$((taken - 1))" >/proc/sys/kernel/ns_last_pid
    elsewhere "echo \$\$ >$scratch/taker"
    [[ "$(cat "$scratch/taker")" == "$taken" ]] && return 0
  done
  echo "note: the number $taken was not taken again: the case did not run" >&2
  return 1
}
lost_rounds=(
  "flood_entries|||mirendale-in-an-entry-flood|lost entry events: the queue of $place overflowed"
  "flood_processes|4096||mirendale-in-a-process-flood|lost process events: the connector's queue overflowed"
  "||take_the_number_again|mirendale-number-taken-again|lost process events: the number"
)
for row in "${lost_rounds[@]}"; do
  IFS='|' read -r before check_process_room after entry reason <<<"$row"
  watch_the_run
  kill -STOP "$check_watcher_pid"
  [[ -z "$before" ]] || "$before"
  rm -f "$scratch/gone"
  in_the_run "$(ends "$entry")"
  ran=yes
  [[ -z "$after" ]] || "$after" || ran=no
  kill -CONT "$check_watcher_pid"
  check_end 2>"$scratch/report" && {
    echo "FAIL: the check passed a run that left $entry behind" >&2
    failures=$((failures + 1))
  }
  report="$(cat "$scratch/report")"
  if [[ "$ran" == yes ]]; then expect "$reason" "$report" yes; fi
  expect "$place/$entry" "$report" yes
  echo "$report"
  rm -f "$place"/*
done
check_process_room=""

# A watcher that never says it is ready is not used, said why, though every file an earlier
# round's watcher wrote says it was.
for made in "$check_work"/*/made "$check_work/made"; do echo ready >"$made"; done
printf '#!/bin/sh\nexec /bin/sleep 600\n' >"$scratch/silent"
chmod +x "$scratch/silent"
check_watcher="$scratch/silent"
check_ready_seconds=1
check_begin "$run"
[[ -z "${check_watcher_pid:-}" ]] || {
  echo "FAIL: a silent watcher was taken for a ready one" >&2
  failures=$((failures + 1))
}
# What was not there before counts instead, the product's own folders included.
in_the_run "mkdir $machine/run/Mirendale"
check_end 2>"$scratch/report" && {
  echo "FAIL: the check passed a run that made $machine/run/Mirendale" >&2
  failures=$((failures + 1))
}
report="$(cat "$scratch/report")"
expect "not ready within 1 s" "$report" yes
expect "$machine/run/Mirendale" "$report" yes
echo "$report"

exec 5>&- 6<&-
wait "$run" || true
run=""
((failures == 0)) && echo "after-run check: every case holds"
exit "$((failures > 0))"
