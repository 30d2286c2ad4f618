#!/usr/bin/env bash
# Runs the GNU parallel recipe of docs/many-objects.md, taken from that page
# as it stands, over ssh for real: an sshd of our own on 127.0.0.1 (a high
# port, its own configuration and host key, a throwaway client key, all in a
# temporary folder, stopped at the end whatever happens), the recipe's two
# hosts host1 and host2 being two logins of this machine. It runs on 50
# objects, and every output must be byte for byte the one a single run of
# morphhost writes; the jobs must have run on both hosts.
#
#   scripts/check_parallel_ssh.sh BIN_DIR     (BIN_DIR holds morphhost, samplegen)
#
# Bounded by PARALLEL_SECONDS (300) for the recipe's run.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 BIN_DIR" >&2; exit 2; }
bin=$(cd "$1" && pwd)
PARALLEL_SECONDS=${PARALLEL_SECONDS:-300}
OBJECTS=50
PAGE=$ROOT/docs/many-objects.md

fail() { echo "check_parallel_ssh: $*" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/morphtools-parallel.XXXXXX")
sshd_pid=""
stop() {
  if [ -n "$sshd_pid" ]; then
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The recipe: the code block of the page that runs parallel with --sshlogin.
recipe=$(awk '
  /^```/ {
    if (inside && block ~ /parallel .*--sshlogin/) { printf "%s", block; exit }
    inside = !inside; block = ""; next
  }
  inside { block = block $0 "\n" }' "$PAGE")
[ -n "$recipe" ] || fail "$PAGE shows no parallel recipe with --sshlogin"
grep -q 'host1' <<<"$recipe" && grep -q 'host2' <<<"$recipe" || fail "the recipe does not name host1 and host2"
echo "check_parallel_ssh: the recipe of ${PAGE#"$ROOT"/}:"
echo "$recipe"

# Keys: the server's host key and a client key that alone may log in.
ssh-keygen -q -t ed25519 -N '' -C morphtools-test-host -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -C morphtools-test-client -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"
chmod 600 "$work/authorized_keys"
echo "morphtools-test $(cut -d' ' -f1,2 "$work/host_key.pub")" >"$work/known_hosts"
user=$(id -un)
# sshd run by root separates privileges into this folder.
if [ "$(id -u)" -eq 0 ]; then mkdir -p /run/sshd; fi

# A free high port on 127.0.0.1 for an sshd of our own.
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
start_sshd() {
  local port=$1
  cat >"$work/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
AllowUsers $user
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
StrictModes no
PidFile none
MaxStartups 100:30:200
MaxSessions 100
SetEnv PATH=$bin:/usr/local/bin:/usr/bin:/bin
LogLevel ERROR
EOF
  cat >"$work/ssh_config" <<EOF
Host host1 host2
  HostName 127.0.0.1
  Port $port
  User $user
  IdentityFile $work/client_key
  IdentitiesOnly yes
  HostKeyAlias morphtools-test
  UserKnownHostsFile $work/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 10
EOF
  /usr/sbin/sshd -D -e -f "$work/sshd_config" 2>>"$work/sshd.log" &
  sshd_pid=$!
  local i
  for i in $(seq 1 50); do
    if ssh -F "$work/ssh_config" host1 true 2>/dev/null; then return 0; fi
    kill -0 "$sshd_pid" 2>/dev/null || break
    sleep 0.2
  done
  kill "$sshd_pid" 2>/dev/null || true
  wait "$sshd_pid" 2>/dev/null || true
  sshd_pid=""
  return 1
}
started=""
for try in $(seq 0 9); do
  port=$((20000 + (RANDOM % 40000)))
  port_in_use "$port" && continue
  if start_sshd "$port"; then started=$port; break; fi
done
[ -n "$started" ] || { cat "$work/sshd.log" >&2 || true; fail "no sshd could be started on 127.0.0.1"; }
for host in host1 host2; do
  [ "$(ssh -F "$work/ssh_config" "$host" 'command -v morphhost')" = "$bin/morphhost" ] ||
    fail "a login to $host does not find morphhost of $bin"
done
echo "check_parallel_ssh: sshd on 127.0.0.1:$started (pid $sshd_pid), logins host1 and host2"

# 50 objects of different sizes, each with a relative map "Wave".
mkdir -p "$work/run/objects" "$work/parallel"
touch "$work/parallel/will-cite"
cd "$work/run"
for i in $(seq 1 "$OBJECTS"); do
  name=$(printf 'objects/grid%02d.lwo' "$i")
  "$bin/samplegen" --points $((40 + 7 * i)) --morphs 1 --every $((1 + i % 3)) "$name.tmp" >/dev/null
  "$bin/morphhost" map rename "$name.tmp" Morph1 Wave -o "$name" 2>/dev/null
  rm -f "$name.tmp"
done

# The recipe as the page gives it; parallel's ssh, its home and a job log
# (to tell where each job ran) come from its environment variables.
if ! PATH=$bin:$PATH PARALLEL_SSH="ssh -F $work/ssh_config" PARALLEL_HOME=$work/parallel \
    PARALLEL="--joblog $work/joblog" timeout "$PARALLEL_SECONDS" bash -c "$recipe" </dev/null; then
  cat "$work/joblog" >&2 2>/dev/null || true
  fail "the recipe failed"
fi
"$bin/morphhost" run round objects/*.lwo --map Wave --digit 4 --output-dir single -q

count=0
for file in single/*.lwo; do
  name=$(basename "$file")
  [ -f "done/$name" ] || fail "the recipe wrote no done/$name"
  cmp -s "$file" "done/$name" || fail "done/$name differs from the single run's output"
  count=$((count + 1))
done
[ "$count" -eq "$OBJECTS" ] || fail "the single run wrote $count objects, not $OBJECTS"
[ "$(find done -type f | wc -l)" -eq "$OBJECTS" ] || fail "the recipe wrote other files than the $OBJECTS objects"
cmp -s objects/grid01.lwo done/grid01.lwo && fail "the round left the objects as they were: nothing was compared"
for host in host1 host2; do
  jobs=$(awk -v host="$host" 'NR > 1 && $2 == host && $7 == 0' "$work/joblog" | wc -l)
  [ "$jobs" -gt 0 ] || fail "no job ran on $host"
  echo "check_parallel_ssh: $jobs objects ran on $host"
done
echo "check_parallel_ssh: the recipe's $OBJECTS outputs are byte for byte those of a single run"
