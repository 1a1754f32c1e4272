#!/usr/bin/env bash
# Serves a folder (a generated update-server tree) with Debian's nginx on 127.0.0.1, for tests and
# benchmarks that want a real web server. Config, pid file, logs and nginx's temporary files live in
# a private temporary folder; nothing outside it is written.
#   nginx-serve.sh ROOT PORT        start in the background; prints the state folder on stdout
#   nginx-serve.sh stop STATE       stop that server and remove its state folder
#   nginx-serve.sh run ROOT PORT    serve in the foreground until interrupted, then clean up
set -euo pipefail

NGINX=${NGINX:-$(command -v nginx 2>/dev/null || echo /usr/sbin/nginx)}
MARKER=".varnex-nginx"

die() { echo "nginx-serve: $*" >&2; exit 2; }

usage() {
    echo "usage: nginx-serve.sh ROOT PORT | nginx-serve.sh stop STATE | nginx-serve.sh run ROOT PORT" >&2
    exit 2
}

nginx_cmd() { local state=$1; shift; "$NGINX" -p "$state/" -c "$state/nginx.conf" -e "$state/error.log" "$@"; }

write_config() {
    local root=$1 port=$2 state=$3 daemon=$4
    local user_line=""
    # Only a root master switches users; keep the workers able to read a private folder.
    if [ "$(id -u)" -eq 0 ]; then
        user_line="user $(id -un) $(id -gn);"
    fi
    mkdir -p "$state/tmp"
    cat > "$state/nginx.conf" <<CONF
$user_line
daemon $daemon;
worker_processes 1;
pid "$state/nginx.pid";
error_log "$state/error.log" warn;
events { worker_connections 512; }
http {
    access_log "$state/access.log";
    client_body_temp_path "$state/tmp/body";
    proxy_temp_path "$state/tmp/proxy";
    fastcgi_temp_path "$state/tmp/fastcgi";
    uwsgi_temp_path "$state/tmp/uwsgi";
    scgi_temp_path "$state/tmp/scgi";
    types {
        text/html html htm;
        text/plain txt;
        image/jpeg jpg jpeg;
        image/png png;
        image/gif gif;
    }
    default_type application/octet-stream;
    sendfile on;
    keepalive_timeout 30;
    server_tokens off;
    server {
        listen 127.0.0.1:$port;
        root "$root";
        autoindex off;
        location / { try_files \$uri =404; }
    }
}
CONF
}

safe_for_config() {
    # nginx would read these as variables, quotes or statement ends.
    case "$1" in
        *'"'* | *'$'* | *\\* | *';'* | *$'\n'*) die "unsupported characters in the folder name: $1" ;;
    esac
}

check_args() {
    local root=$1 port=$2
    [ -x "$NGINX" ] || die "nginx not found (scripts/install-deps.sh installs it)"
    [ -d "$root" ] || die "no such folder: $root"
    if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
        die "bad port: $port"
    fi
    safe_for_config "$root"
}

start() {
    local root port state
    root=$(cd "$1" 2>/dev/null && pwd -P) || die "no such folder: $1"
    port=$2
    check_args "$root" "$port"
    state=$(mktemp -d "${TMPDIR:-/tmp}/varnex-nginx.XXXXXX")
    touch "$state/$MARKER"
    (safe_for_config "$state") || { rm -rf "$state"; exit 2; }
    write_config "$root" "$port" "$state" on
    if ! nginx_cmd "$state" 2>>"$state/error.log"; then
        cat "$state/error.log" >&2
        rm -rf "$state"
        die "nginx did not start on 127.0.0.1:$port"
    fi
    for _ in $(seq 50); do
        [ -s "$state/nginx.pid" ] && break
        sleep 0.1
    done
    echo "$state"
}

stop() {
    local state=$1
    [ -f "$state/$MARKER" ] || die "not a state folder of this script: $state"
    if [ -s "$state/nginx.pid" ]; then
        local pid
        pid=$(cat "$state/nginx.pid")
        nginx_cmd "$state" -s quit 2>/dev/null || kill "$pid" 2>/dev/null || true
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        # Still there: only our own nginx master is killed, never a process that reused the id.
        if kill -0 "$pid" 2>/dev/null && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$state"; then
            kill -9 "$pid" 2>/dev/null || true
        fi
    fi
    rm -rf "$state"
}

run() {
    local root port state
    root=$(cd "$1" 2>/dev/null && pwd -P) || die "no such folder: $1"
    port=$2
    check_args "$root" "$port"
    state=$(mktemp -d "${TMPDIR:-/tmp}/varnex-nginx.XXXXXX")
    RUN_STATE=$state
    trap 'rm -rf "$RUN_STATE"' EXIT
    touch "$state/$MARKER"
    (safe_for_config "$state") || exit 2
    write_config "$root" "$port" "$state" off
    echo "Serving $root at http://127.0.0.1:$port/ (Ctrl+C stops)"
    nginx_cmd "$state" || true
}

case "${1:-}" in
    stop) [ $# -eq 2 ] || usage; stop "$2" ;;
    run) [ $# -eq 3 ] || usage; run "$2" "$3" ;;
    -h | --help | "") usage ;;
    *) [ $# -eq 2 ] || usage; start "$1" "$2" ;;
esac
