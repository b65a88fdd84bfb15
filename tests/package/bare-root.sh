# The bare Debian 12 that the package scripts here work in, sourced by them:
# a minimal system (debootstrap's minbase: no systemd, no build tools), made
# once from this machine's own apt archive and proxy and kept as a tarball
# beside the folder, then laid fresh for each run. Needs root.
#
#   . tests/package/bare-root.sh
#   bare_root_make FOLDER     # FOLDER holds a fresh one, /proc mounted
#   in_root COMMAND...        # runs there, with a clean environment

# The script runs in a mount namespace of its own, so that nothing it mounts
# there reaches this machine's own mounts, or outlives it.
if [ -z "${MUSIC_BARE_NAMESPACE:-}" ]; then
  MUSIC_BARE_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi

say() { echo "== $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
in_root() { chroot "$bare_root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

# Every mount made in the bare system; unmounted in reverse order on exit.
bare_mounts=()
bare_mount() {
  mount "$@"
  bare_mounts+=("${@: -1}")
}
bare_unmount() {
  local i
  for ((i = ${#bare_mounts[@]} - 1; i >= 0; i--)); do
    if mountpoint -q "${bare_mounts[i]}"; then umount "${bare_mounts[i]}"; fi
  done
  bare_mounts=()
}
trap bare_unmount EXIT

# The archive of this machine's apt sources that holds SUITE, and the lines
# of a sources.list for the suite, its updates and its security archive.
apt_site() {
  apt-get indextargets --format '$(SITE) $(RELEASE)' 'Identifier: Packages' |
    awk -v suite="$1" '$2 == suite { print $1; exit }'
}
bare_sources() {
  local suite site
  for suite in bookworm bookworm-updates bookworm-security; do
    site=$(apt_site "$suite")
    [ -z "$site" ] || echo "deb $site $suite main"
  done
}

bare_root_make() {
  bare_root=$(realpath -m "$1")
  # One tarball for every bare system made in the same folder.
  local base=$(dirname "$bare_root")/debian12-minbase.tar marker=.music-bare-system
  for m in "$bare_root/proc" "$bare_root/tmp" "$bare_root/dev"; do
    if mountpoint -q "$m"; then fail "$m is still mounted"; fi
  done
  if [ -e "$bare_root" ] && [ ! -e "$bare_root/$marker" ]; then
    fail "$bare_root exists and is no bare system made here: not removing it"
  fi
  rm -rf "$bare_root"
  mkdir -p "$(dirname "$bare_root")"
  # The proxy that this machine's apt goes through, if any.
  local http_proxy='' https_proxy=''
  eval "$(apt-config shell http_proxy Acquire::http::Proxy https_proxy Acquire::https::Proxy)"
  if [ ! -f "$base" ]; then
    local mirror
    mirror=$(apt_site bookworm)
    [ -n "$mirror" ] || fail "this machine's apt sources name no archive of bookworm"
    say "a bare Debian 12 (debootstrap, minbase) from $mirror"
    http_proxy=$http_proxy https_proxy=$https_proxy \
      debootstrap --variant=minbase bookworm "$bare_root" "$mirror" >"$bare_root.log" 2>&1 ||
      { tail -n 20 "$bare_root.log"; fail "debootstrap failed"; }
    bare_sources >"$bare_root/etc/apt/sources.list"
    if [ -n "$http_proxy$https_proxy" ]; then
      {
        [ -z "$http_proxy" ] || echo "Acquire::http::Proxy \"$http_proxy\";"
        [ -z "$https_proxy" ] || echo "Acquire::https::Proxy \"$https_proxy\";"
      } >"$bare_root/etc/apt/apt.conf.d/01proxy"
    fi
    touch "$bare_root/$marker"
    tar -C "$bare_root" -cf "$base" .
  else
    mkdir -p "$bare_root"
    tar -C "$bare_root" -xf "$base"
  fi
  # Packages' scripts start no services there.
  printf '#!/bin/sh\nexit 101\n' >"$bare_root/usr/sbin/policy-rc.d"
  chmod +x "$bare_root/usr/sbin/policy-rc.d"
  bare_mount -t proc proc "$bare_root/proc"
  in_root apt-get update -q >/dev/null
}
