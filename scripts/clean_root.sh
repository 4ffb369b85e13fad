#!/usr/bin/env bash
# A clean Debian 12 (bookworm) root, as a newcomer's machine is: debootstrap's minbase
# from this machine's own apt sources, plus git. It is made once and kept; every run works
# in a fresh copy of it (an overlay that is thrown away afterwards) on a fresh clone of the
# commit under test (HEAD of this checkout: what is not committed is not in a clone).
#
#   bash scripts/clean_root.sh make          # make the clean root (once; kept)
#   bash scripts/clean_root.sh run CMD...    # run CMD in a fresh copy, in the fresh clone
#   bash scripts/clean_root.sh full          # the longer proof: both README commands, whole
#
# `full` runs the demo command at a pseudo-terminal to its title and out with F1, then the
# whole test command, each timed (tests/clean_root/readme_commands.py does the driving).
# The quick form of the same proof is a test of the suite (cleanroot.readme_commands).
#
# Where the root is kept: TAVI_CLEAN_ROOT_DIR (default /var/cache/tavi-on-clean-root). The
# packages setup.sh downloads there are kept beside it (debs/) and seen read-only by later
# runs, so a run does not download them again; setup.sh still installs every one of them.
#
# Exit status 77: no clean root can be had here (not root, no debootstrap, no archive
# reachable, no private mount namespace or overlay); the reason is printed.
set -euo pipefail

cache=${TAVI_CLEAN_ROOT_DIR:-/var/cache/tavi-on-clean-root}
root="$cache/bookworm"
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cannot=77

say() { echo "clean-root: $*" >&2; }
unavailable() {
  say "no clean root here: $*"
  exit $cannot
}

# The Debian archive this machine installs from: the first bookworm source of its own
# (a sources.list line or a deb822 stanza), else Debian's usual mirror.
host_mirror() {
  local uri
  uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" && $3 ~ /^bookworm$/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' || true)
  if [ -z "$uri" ]; then
    uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
      awk 'BEGIN { RS = ""; FS = "\n" } /Suites:[^\n]*bookworm( |$|\n)/ && !/bookworm-security/ {
             for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { split($i, f, " "); print f[2]; exit } }' || true)
  fi
  echo "${uri:-http://deb.debian.org/debian}"
}

host_security_mirror() {
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" && $3 == "bookworm-security" { print $2; exit }' || true
  cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk 'BEGIN { RS = ""; FS = "\n" } /Suites:[^\n]*bookworm-security/ {
           for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { split($i, f, " "); print f[2]; exit } }' || true
}

preflight() {
  [ "$(id -u)" -eq 0 ] || unavailable "it needs root (debootstrap, chroot and mounts)"
  command -v unshare >/dev/null || unavailable "unshare (util-linux) is not installed"
  unshare --mount --propagation private true 2>/dev/null ||
    unavailable "no private mount namespace is permitted here"
}

make_root() {
  preflight
  command -v debootstrap >/dev/null || unavailable "debootstrap is not installed (scripts/setup.sh installs it)"
  mkdir -p "$cache"
  exec 9>"$cache/make.lock"
  flock 9
  [ -e "$root/.tavi-clean-root-made" ] || debootstrap_root
  exec 9>&-
}

debootstrap_root() {
  local mirror security
  mirror=$(host_mirror)
  security=$(host_security_mirror | head -1)
  say "making the clean root in $root from $mirror (once)"
  rm -rf "$root" "$root.partial"
  if ! debootstrap --variant=minbase --include=git,ca-certificates bookworm "$root.partial" "$mirror" \
    >"$cache/debootstrap.log" 2>&1; then
    tail -5 "$cache/debootstrap.log" >&2
    rm -rf "$root.partial"
    unavailable "debootstrap could not make a root from $mirror (see $cache/debootstrap.log)"
  fi
  {
    echo "deb $mirror bookworm main"
    echo "deb $mirror bookworm-updates main"
    [ -n "$security" ] && echo "deb $security bookworm-security main"
  } >"$root.partial/etc/apt/sources.list"
  # This machine's own settings for reaching its archive (a proxy, a snapshot's validity)
  # are the newcomer's too; nothing else of its apt configuration is taken.
  local conf
  for conf in /etc/apt/apt.conf.d/*; do
    if [ -f "$conf" ] && grep -Eq 'Acquire::([a-z]+::)?(Proxy|Check-Valid-Until|Check-Date)' "$conf"; then
      cp "$conf" "$root.partial/etc/apt/apt.conf.d/"
    fi
  done
  touch "$root.partial/.tavi-clean-root-made"
  mv "$root.partial" "$root"
  say "clean root made"
}

# Runs "$@" in a fresh overlay of the clean root, in a private mount and process namespace
# (whatever it leaves running ends with it), in /root/tavi-on: a fresh clone of HEAD.
run_in_copy() {
  make_root
  local commit
  commit=$(git -C "$source_dir" rev-parse HEAD)
  mkdir -p "$cache/runs" "$cache/debs"
  # Copies left by runs that were killed.
  local old
  for old in "$cache"/runs/*; do
    [ -d "$old" ] || continue
    kill -0 "${old##*/}" 2>/dev/null || rm -rf "$old"
  done
  run="$cache/runs/$$"  # global: the exit trap removes it
  mkdir -p "$run"/{upper,work,merged,debs-upper,debs-work}
  trap 'rm -rf "$run"' EXIT
  # The clone is made in the copy's upper layer, where the root's /root shows it.
  mkdir -m 700 "$run/upper/root"
  git clone -q --no-hardlinks "$source_dir" "$run/upper/root/tavi-on"
  git -C "$run/upper/root/tavi-on" checkout -q "$commit"
  say "running in a fresh copy of the clean root, on a fresh clone of ${commit:0:12}"
  local status=0
  TAVI_RUN="$run" TAVI_ROOT="$root" TAVI_DEBS="$cache/debs" \
    unshare --mount --pid --kill-child --propagation private bash -c '
    set -e
    m=$TAVI_RUN/merged
    mount -t overlay overlay -o "lowerdir=$TAVI_ROOT,upperdir=$TAVI_RUN/upper,workdir=$TAVI_RUN/work" "$m" ||
      { echo "clean-root: no clean root here: an overlay cannot be mounted" >&2; exit 77; }
    mount -t proc proc "$m/proc"
    # A /dev of its own: nothing in the copy (a package script, a test) can change this
    # machine'"'"'s device nodes. The pseudo-terminal it runs on is inherited, not looked up.
    mount -t tmpfs -o mode=755,nosuid tmpfs "$m/dev"
    for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
      IFS=: read -r name major minor <<<"$node"
      mknod -m 666 "$m/dev/$name" c "$major" "$minor"
    done
    mkdir "$m/dev/pts" "$m/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$m/dev/pts"
    ln -s pts/ptmx "$m/dev/ptmx"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$m/dev/shm"
    ln -s /proc/self/fd "$m/dev/fd"
    ln -s /proc/self/fd/0 "$m/dev/stdin"
    ln -s /proc/self/fd/1 "$m/dev/stdout"
    ln -s /proc/self/fd/2 "$m/dev/stderr"
    mount -o bind,ro /sys "$m/sys"
    mount -t tmpfs tmpfs "$m/tmp"
    mount -t overlay overlay \
      -o "lowerdir=$TAVI_DEBS,upperdir=$TAVI_RUN/debs-upper,workdir=$TAVI_RUN/debs-work" \
      "$m/var/cache/apt/archives"
    cp /etc/resolv.conf "$m/etc/resolv.conf"
    shift
    exec chroot "$m" /usr/bin/env -i HOME=/root TERM="${TERM:-xterm}" TAVI_IN_CLEAN_ROOT=1 \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      ${CI:+CI=$CI} ${TAVI_JOBS:+TAVI_JOBS=$TAVI_JOBS} ${TAVI_FUZZ_SECONDS:+TAVI_FUZZ_SECONDS=$TAVI_FUZZ_SECONDS} \
      /bin/bash -c "cd /root/tavi-on && \"\$@\"" bash "$@"
  ' bash - "$@" || status=$?
  # The packages this run downloaded serve the next runs.
  (
    flock 9
    find "$run/debs-upper" -maxdepth 1 -name '*.deb' -exec cp -n {} "$cache/debs/" \;
  ) 9>"$cache/debs.lock" || true
  return $status
}

case "${1:-}" in
  make) make_root ;;
  run)
    shift
    [ $# -gt 0 ] || { echo "usage: $0 run CMD..." >&2; exit 2; }
    run_in_copy "$@"
    ;;
  full)
    exec /usr/bin/python3 "$source_dir/tests/clean_root/readme_commands.py" --full
    ;;
  *)
    sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
