# The after-run check of scripts/test, sourced by it (and by its own test): it fails a run for
# what the run itself left behind, scratch files and folders of the suite's naming
# ("mirendale-*"), the product's own folders on the machine, and probe children (blkid) that
# still live, and never for what the rest of the machine does meanwhile.
#
# Set before check_begin:
#   check_places   the folders where the suite makes its scratch entries (an array)
#   check_owned    the product's own folders on the machine, which tests give the programs
#                  copies of and never make or fill (an array; may be empty)
#   check_watcher  the scratchwatch program (as root); empty where there is none
#   check_work     a folder of the check's own
#   check_ready_seconds  how long the watcher may take to begin (30 when unset)
#   check_probe_seconds  how long a probe may take to go after the run (5 when unset)
#   check_process_room   the bytes the watcher's process feed may hold between two reads (its
#                        own default when unset)
#   MIRENDALE_TEST_RUN   the run's mark, exported: its processes inherit it
# check_begin <pid>   the run is that process and every process it starts (the watcher follows
#                     them, however they leave its session or environment)
# check_end [session] after the run: tells what it left on standard error; fails when it left
#                     anything. The session names the run's probes where no watcher follows it.
# check_abandon       stops the watcher, however the caller ends

check_entries() {
  local place entry owned
  {
    for place in "${check_places[@]}"; do
      for entry in "$place"/mirendale-*; do
        if [[ -e "$entry" || -L "$entry" ]]; then printf '%s\n' "$entry"; fi
      done
    done
    # An owned folder, what lies right in it, and each folder on the way to it.
    for owned in "${check_owned[@]}"; do
      entry="$owned"
      while [[ -n "$entry" && "$entry" != / ]]; do
        if [[ -e "$entry" || -L "$entry" ]]; then printf '%s\n' "$entry"; fi
        entry="$(dirname "$entry")"
      done
      for entry in "$owned"/* "$owned"/.[!.]* "$owned"/..?*; do
        if [[ -e "$entry" || -L "$entry" ]]; then printf '%s\n' "$entry"; fi
      done
    done
  } | sort -u
}

# Where the watcher sees an owned folder made or filled: the folder itself where it is, else the
# nearest folder on the way to it (so making the way counts too).
check_owned_watched() {
  local owned folder parent
  for owned in "${check_owned[@]}"; do
    folder="$owned"
    while [[ ! -d "$folder" ]]; do folder="$(dirname "$folder")"; done
    printf '%s\n' "$folder"
    # The folder itself may be made again once removed.
    parent="${owned%/*}"
    if [[ "$folder" == "$owned" ]]; then printf '%s\n' "${parent:-/}"; fi
  done | sort -u
}

# Whether an entry is an owned folder, lies right in one, or is on the way to one (asked of every
# entry the run made: no process started for it).
check_is_owned() {
  local path="$1" owned
  for owned in "${check_owned[@]}"; do
    [[ "$path" == "$owned" || "${path%/*}" == "$owned" || "$owned" == "$path"/* ]] && return 0
  done
  return 1
}

check_abandon() {
  if [[ -n "${check_watcher_pid:-}" ]]; then
    kill -TERM "$check_watcher_pid" 2>/dev/null || true
    wait "$check_watcher_pid" 2>/dev/null || true
    check_watcher_pid=""
  fi
}

# Without a watcher that saw every entry made and every process started, what was not there
# before the run counts instead: nothing is missed, though an entry of another process made
# meanwhile may be blamed.
check_fall_back() {
  check_fallback="$1"
  check_abandon
}

check_begin() {
  check_run="$1"
  check_fallback=""
  check_watcher_pid=""
  # Each round writes to files made for it, so that nothing an earlier round wrote is ever read.
  check_round="$(mktemp -d "$check_work/round-XXXXXX")"
  check_entries >"$check_round/before"
  : >"$check_round/made"
  if [[ -z "$check_watcher" ]]; then
    check_fallback="no watcher notes who makes each entry (it needs root and the built scratchwatch)"
    return 0
  fi
  local room=() watched=()
  [[ -z "${check_process_room:-}" ]] || room=(--room "$check_process_room")
  mapfile -t watched < <(check_owned_watched)
  "$check_watcher" "${room[@]}" --run "$check_run" "${check_places[@]}" "${watched[@]}" \
    >"$check_round/made" 2>"$check_round/watch-errors" &
  check_watcher_pid=$!
  local until=$((SECONDS + ${check_ready_seconds:-30}))
  while ((SECONDS < until)); do
    [[ "$(head -n 1 "$check_round/made")" == ready ]] && return 0
    if ! kill -0 "$check_watcher_pid" 2>/dev/null; then
      check_fall_back "the watcher could not begin: $(tr '\n' ' ' <"$check_round/watch-errors")"
      return 0
    fi
    sleep 0.1
  done
  check_fall_back "the watcher was not ready within ${check_ready_seconds:-30} s"
}

# Entries the watcher saw the run make, still there; the maker in parentheses.
check_left_by_the_run() {
  local kind verdict maker path
  while read -r kind verdict maker path; do
    [[ "$kind" == made && "$verdict" == run ]] || continue
    [[ "${path##*/}" == mirendale-* ]] || check_is_owned "$path" || continue
    if [[ -e "$path" || -L "$path" ]]; then printf '%s (made by %s)\n' "$path" "$maker"; fi
  done <"$check_round/made" | sort -u
}

# Probe children of the run still live: started by it as the watcher saw (what it noted before
# it ended), in its session, or carrying its mark.
check_live_probes() {
  local session="$1" status pid stat state sid started begun
  while read -r _ pid started _; do
    read -r stat 2>/dev/null <"/proc/$pid/stat" || continue
    read -r state _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ begun _ <<<"${stat##*) }"
    [[ "$begun" == "$started" && "$state" != Z ]] || continue
    printf '%s %s\n' "$pid" "$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")"
  done < <(grep '^started .* blkid$' "$check_round/made")
  # One grep reads every process's status: the machine may hold many.
  for status in $(grep -l '(blkid) ' /proc/[0-9]*/stat 2>/dev/null); do
    pid="${status#/proc/}"
    pid="${pid%/stat}"
    read -r stat 2>/dev/null <"$status" || continue
    # After the name: state, parent, group, session. One ended but not yet reaped is gone.
    read -r state _ _ sid _ <<<"${stat##*) }"
    [[ "$state" != Z ]] || continue
    if [[ -n "$session" && "$sid" == "$session" ]] ||
      tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "MIRENDALE_TEST_RUN=$MIRENDALE_TEST_RUN"; then
      printf '%s %s\n' "$pid" "$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")"
    fi
  done
}

check_end() {
  local session="${1:-}" probes="" left="" failed=0
  # The watcher ends first: it reads every event up to its end, so nothing below is read before
  # the watcher caught up with it.
  if [[ -n "${check_watcher_pid:-}" ]]; then
    check_abandon
    if [[ "$(tail -n 1 "$check_round/made")" != end ]]; then
      check_fall_back "the watcher ended before the run: $(tr '\n' ' ' <"$check_round/watch-errors")"
    elif grep -q '^lost ' "$check_round/made"; then
      check_fall_back "the watcher $(grep -m 1 '^lost ' "$check_round/made")"
    fi
  fi
  # A probe killed at its test's end may take a moment to go.
  local until=$((SECONDS + ${check_probe_seconds:-5}))
  while true; do
    probes="$(check_live_probes "$session" | sort -u)"
    [[ -z "$probes" ]] || ((SECONDS >= until)) && break
    sleep 0.1
  done
  if [[ -n "$check_fallback" ]]; then
    echo "After-run check: $check_fallback; what was not there before the run counts instead." >&2
    left="$(comm -13 "$check_round/before" <(check_entries) | sed '/^$/d')"
  else
    left="$(check_left_by_the_run)"
  fi
  if [[ -n "$left" ]]; then
    echo "The run left scratch files, or the product's own folders, behind:" >&2
    printf '%s\n' "$left" | sed 's/^/  /' >&2
    # What the first ones hold tells which test made them.
    while read -r path _; do
      find "$path" -maxdepth 4 2>/dev/null | head -n 20 | sed 's/^/    /' >&2
    done < <(head -n 20 <<<"$left")
    failed=1
  fi
  if [[ -n "$probes" ]]; then
    echo "Probe children of the run still live:" >&2
    printf '%s\n' "$probes" | sed 's/^/  /' >&2
    failed=1
  fi
  return "$failed"
}
