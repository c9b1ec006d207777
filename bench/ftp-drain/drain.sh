# The local FTP servers and one checked agent run of the FTP drain, shared by its scripts.
# Sourced after bench/lib.sh; uses the caller's work, top, python, bin, engine, server, round
# and root, and sets port, user and pass when a server starts.
# shellcheck shell=bash

server_pid=
stop_server() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        server_pid=
    fi
}

free_port() {
    "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

accepts() { # port
    "$python" -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()' "$1" 2>/dev/null
}

start_pyftpdlib() { # root [command log]
    local i
    user=agent pass=secret
    "$python" "$top/tests/ftp/ftp_test_server.py" --root "$1" --user "$user" --password "$pass" \
        --port-file "$work/port" ${2:+--command-log "$2"} >"$work/server.out" 2>&1 &
    server_pid=$!
    for i in $(seq 1 200); do
        [ -s "$work/port" ] && break
        sleep 0.05
    done
    [ -s "$work/port" ] || { echo "pyftpdlib did not start: $(cat "$work/server.out")" >&2; return 1; }
    port=$(cat "$work/port")
    rm -f "$work/port"
}

start_vsftpd() { # root
    local i conf="$work/vsftpd.conf"
    user=anonymous pass=agent@example.org
    port=$(free_port)
    cat >"$conf" <<EOF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
run_as_launching_user=YES
anonymous_enable=YES
local_enable=NO
no_anon_password=YES
anon_root=$1
write_enable=YES
anon_other_write_enable=YES
anon_world_readable_only=NO
seccomp_sandbox=NO
syslog_enable=NO
xferlog_enable=NO
pasv_enable=YES
pasv_address=127.0.0.1
EOF
    /usr/sbin/vsftpd "$conf" >"$work/server.out" 2>&1 &
    server_pid=$!
    for i in $(seq 1 100); do
        accepts "$port" && return 0
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.05
    done
    echo "vsftpd did not start: $(cat "$work/server.out")" >&2
    stop_server
    return 1
}

# The server folder holds no file (the server may keep its own dot files elsewhere).
server_empty() { [ -z "$(find "$root" -type f -print -quit)" ]; }

preload=
run_agent() { # name count extra words...
    local name=$1 count=$2 dir start first end logged i
    shift 2
    dir="$work/$server-$count-$name-$round"
    mkdir -p "$dir/temp" "$dir/backup"
    make_jobs "$root" "$count"
    sync -f "$root"
    start=$(now)
    LD_PRELOAD="$preload" QT_QPA_PLATFORM=offscreen "$bin/pellax" -SILENT "-FTP=127.0.0.1:$port" "-USER=$user" "-PASS=$pass" \
        -DIR=/ "-PREFIX=*.TLX" "-TEMP=$dir/temp" "-DLL=$engine" "-BACKUP=$dir/backup" \
        "-LOGFILE=$dir/agent.log" -PASSIVE "$@" >"$dir/agent.out" 2>&1 &
    # The first copy in the backup folder: the login, the listing and what the pass asks or
    # waits for before its first file are behind.
    for i in $(seq 1 30000); do
        compgen -G "$dir/backup/*" >/dev/null && break
        sleep 0.002
    done
    first=$(now)
    wait_empty "$root" 600 0.005
    end=$(now)
    # The file is deleted on the server after it was handled: wait for the last log line.
    for i in $(seq 1 100); do
        [ "$(logged_files "$dir/agent.log")" -ge "$count" ] && break
        sleep 0.05
    done
    stop_agents "$dir/temp"
    verify_drain "$root.sum" "$dir/backup" none
    logged=$(logged_files "$dir/agent.log")
    [ "$logged" -eq "$count" ] || { echo "FAILED: $name logged $logged files of $count" >&2; return 1; }
    [ -z "$(find "$dir/temp" -type f -print -quit)" ] || { echo "FAILED: $name left downloads in its work folder" >&2; return 1; }
    echo "$server $count $name $round $(calc "$count / ($end - $start)")"
    echo "$server $count $name-first $round $(calc "($count - 1) / ($end - $first)")"
}

