# Shared by the bench/*.sh scripts (sourced, after `work` names their
# temporary folder): timing helpers and nginx on a free loopback port.

# On exit the nginx that start_nginx ran is stopped and $work removed.
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

seconds() { awk -v s="$1" -v e="$2" 'BEGIN {printf "%.4f", e - s}'; }
best() { awk -v a="$1" -v b="$2" 'BEGIN {print (a == "" || b < a) ? b : a}'; }

# start_nginx ROOT: serves ROOT (readable by nginx's workers), writing its
# configuration and logs into $work; sets `port` and `pid` (the caller's
# trap kills $pid) and returns once it answers.
start_nginx() {
  local root=$1 user=""
  chmod 755 "$work"
  mkdir -p "$work/tmp"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  [ "$(id -u)" -eq 0 ] && user="user root root;"
  cat >"$work/nginx.conf" <<CONF
$user
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/tmp/body; proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi; uwsgi_temp_path $work/tmp/uwsgi; scgi_temp_path $work/tmp/scgi;
  sendfile on;
  server { listen 127.0.0.1:$port; root $root; }
}
CONF
  /usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -g "daemon off;" &
  pid=$!
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/" && return 0; sleep 0.05; done
  echo "nginx did not start: $(cat "$work/error.log")" >&2
  return 1
}

# The peer tools' way through a patch chain: curl each archive and its MD5
# file from URL (a patch folder), md5sum it against the file, then unzip them
# in order into $work/peer/out. Usage: peer_chain URL NAME...
peer_chain() {
  local url=$1 n
  shift
  rm -rf "$work/peer" && mkdir -p "$work/peer/out"
  for n in "$@"; do
    curl -s -o "$work/peer/$n.zip" "$url/$n.zip"
    curl -s -o "$work/peer/$n.txt" "$url/$n.txt"
    [ "$(md5sum "$work/peer/$n.zip" | cut -c1-32 | tr a-f A-F)" = "$(cat "$work/peer/$n.txt")" ] || exit 1
  done
  for n in "$@"; do unzip -o -q "$work/peer/$n.zip" -d "$work/peer/out"; done
}
