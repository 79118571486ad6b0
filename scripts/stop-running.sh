# Sourced by the scripts that run several processes at once: stop_running stops every process
# named in the associative array `running` (pid -> what it runs) and waits for them.
stop_running() {
  local pid
  for pid in "${!running[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
