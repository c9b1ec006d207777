# Shared pieces of the benchmark scripts (sourced, not run). Each script sets $work (its own
# temporary folder) and $bin (the folder with pellax and the engine libraries) first.

now() { date +%s.%N; }

# Awk arithmetic, so that the scripts need no calculator package.
calc() { awk "BEGIN { printf \"%.6f\", $* }"; }

# FOLDER COUNT: COUNT engine jobs of 2 KB each, answered at once by the scripted engine, and
# their checksums in FOLDER.sum.
make_jobs() {
    local folder=$1 count=$2 pad
    mkdir -p "$folder"
    pad=$(head -c 2000 /dev/zero | tr '\0' 'x')
    for i in $(seq -w 1 "$count"); do
        printf 'job %s\r\n#status: 0\r\n%s\r\n' "$i" "${pad:0:2024}" >"$folder/JOB$i.TLX"
    done
    (cd "$folder" && sha256sum ./* | sort >"$folder.sum")
}

# SUMS BACKUP SOURCE: every job of SUMS lies in BACKUP byte for byte and SOURCE holds no file.
# SOURCE may be a local folder or the text "none" (checked elsewhere).
verify_drain() {
    local sums=$1 backup=$2 source=$3 left=0 got
    [ "$source" = none ] || left=$(find "$source" -type f | wc -l)
    got=$(mktemp "$work/got.XXXXXX")
    (cd "$backup" && find . -type f -name '*.TLX' -print0 | xargs -0 -r sha256sum | sort >"$got")
    if [ "$left" -ne 0 ] || ! cmp -s "$sums" "$got"; then
        echo "FAILED: $left files left in the input; backups that differ from the jobs: $(comm -3 "$sums" "$got" | wc -l)" >&2
        return 1
    fi
}

# FOLDER [SECONDS [STEP]]: waits until FOLDER holds no file, for at most SECONDS (default 600),
# looking every STEP seconds (default 0.02).
wait_empty() {
    local folder=$1 limit=${2:-600} step=${3:-0.02} start
    start=$(date +%s)
    while [ -n "$(find "$folder" -type f -print -quit)" ]; do
        if [ $(($(date +%s) - start)) -ge "$limit" ]; then
            echo "FAILED: $folder still holds files after $limit s" >&2
            return 1
        fi
        sleep "$step"
    done
}

# MARK: ids of the agent copies started by this benchmark: the agent binary of $bin whose
# words name MARK (a folder inside $work). Restarted copies are detached from their parent,
# so they are found by their words, never by the program name alone.
agent_pids() {
    local mark=$1 p exe
    for p in /proc/[0-9]*; do
        exe=$(readlink "$p/exe" 2>/dev/null) || continue
        [ "$exe" = "$bin/pellax" ] || continue
        tr '\0' '\n' <"$p/cmdline" 2>/dev/null | grep -qF -- "$mark" && echo "${p#/proc/}"
    done
    return 0
}

# MARK: asks every copy to close (SIGTERM ends the agent after the current file) and waits
# up to 10 s, then kills what is left.
stop_agents() {
    local mark=$1 pids i
    pids=$(agent_pids "$mark")
    [ -n "$pids" ] || return 0
    kill -TERM $pids 2>/dev/null || true
    for i in $(seq 1 100); do
        pids=$(agent_pids "$mark")
        [ -n "$pids" ] || return 0
        sleep 0.1
    done
    kill -KILL $pids 2>/dev/null || true
}

# Number of "File #" lines in a session log.
logged_files() { grep -c 'File #' "$1" 2>/dev/null || true; }

print_load() { echo "load average (1/5/15 min): $(cut -d' ' -f1-3 /proc/loadavg)"; }
