# Sourced: korimbale_jack_server_name PREFIX sets JACK_DEFAULT_SERVER to a
# name of a small pool (PREFIX-0 .. PREFIX-5) whose lock this shell takes and
# holds for as long as it (and the server it starts) runs.
#
# JACK's registry holds at most eight servers, and it frees the entry of a
# server that was killed only when a server of the same name starts again.
# Names used once (a process id in each) filled it for good after eight
# killed runs: from then on no test run could start its server.
korimbale_jack_server_name() {
  local prefix=$1 slot lock fd
  for slot in 0 1 2 3 4 5; do
    lock="${TMPDIR:-/tmp}/$prefix-$slot.lock"
    exec {fd}>>"$lock" || continue
    if flock -n "$fd"; then
      export JACK_DEFAULT_SERVER="$prefix-$slot"
      return 0
    fi
    exec {fd}>&-
  done
  # Every name in use by a running run: one of this run's own.
  export JACK_DEFAULT_SERVER="$prefix-$$"
}
