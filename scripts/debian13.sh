#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Usage: scripts/debian13.sh [STEPS...]
#        scripts/debian13.sh --run COMMAND...
#        scripts/debian13.sh --remove
# Builds and tests lumaro on Debian 13 (trixie) from this Debian 12 machine,
# with no root at all (set-up's apt-get aside): makes a Debian 13 system in
# build-d13/rootfs-<uid> with mmdebstrap from Debian's archive, installs
# there what set-up installs on Debian 13, copies the tree into it and runs
# the test command's steps there (default: "plain readme", the whole suite,
# then the README's commands as a new user, the Debian package among them).
# --run runs a command in the system made before (the tree is in /src);
# --remove deletes the system (a normal user's copy belongs to the user's
# subordinate ids, so plain rm cannot).
#
# How: mmdebstrap --mode=unshare makes the system. A normal user's copy is
# owned by the user's subordinate ids (/etc/subuid, /etc/subgid: root inside
# is the first of them outside), so it is entered through a user namespace
# with that very mapping, which unshare sets up with newuidmap and newgidmap
# (package uidmap). Root's copy has the real ids and is entered without a
# user namespace. Either way the command runs in mount, PID, IPC and UTS
# namespaces of its own, in the system's folder made the root ("/") with
# pivot_root, with /proc, a read-only /sys, a small /dev and tmpfs /tmp and
# /run; the tests run with a network namespace of their own too (loopback
# only: their X servers and compositors meet nobody else's).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD/build-d13/rootfs-$(id -u)

# The Debian archive this machine's apt takes its own release from, which
# serves Debian 13 too: the entry whose Release apt fetched says it is
# Debian's own for this release; before any fetch, an enabled "deb" entry of
# the release's suite. Whatever mirror or proxy apt is set up with is used.
debian_mirror() {
  local codename uri
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  uri=$(apt-get indextargets --format '$(TARGET_OF)|$(ORIGIN)|$(LABEL)|$(CODENAME)|$(REPO_URI)' \
          2>/dev/null | awk -F'|' -v release="$codename" '
          !found && $1 == "deb" && $2 == "Debian" && $3 == "Debian" && $4 == release {
            print $5; found = 1 }' || true)
  [ -n "$uri" ] ||
    uri=$(apt-get indextargets --no-release-info --format '$(TARGET_OF)|$(RELEASE)|$(REPO_URI)' \
            2>/dev/null | awk -F'|' -v release="$codename" '
            !found && $1 == "deb" && $2 == release { print $3; found = 1 }' || true)
  if [ -z "$uri" ]; then
    echo "debian13: the machine's apt sources have no enabled \"deb\" entry of" \
         "Debian's archive for '${codename:-this release}' to make Debian 13 from" >&2
    return 1
  fi
  echo "${uri%/}"
}

# The user namespace's options, none for root.
userns=()
real_root=yes
if [ "$(id -u)" -ne 0 ]; then
  real_root=no
  for helper in newuidmap newgidmap; do
    command -v "$helper" >/dev/null || {
      echo "debian13: $helper is missing: sudo apt-get install uidmap" >&2
      exit 1
    }
  done
  me=$(id -un)
  # start:count of the user's first range, which mmdebstrap takes too.
  subuid=$(awk -F: -v u="$me" '$1 == u { print $2 ":" $3; exit }' /etc/subuid 2>/dev/null || true)
  subgid=$(awk -F: -v u="$me" '$1 == u { print $2 ":" $3; exit }' /etc/subgid 2>/dev/null || true)
  if [ -z "$subuid" ] || [ -z "$subgid" ]; then
    echo "debian13: $me has no range of subordinate ids in /etc/subuid and" \
         "/etc/subgid (useradd gives one to users it makes); an administrator" \
         "can give one: usermod --add-subuids 100000-165535 --add-subgids" \
         "100000-165535 $me" >&2
    exit 1
  fi
  # outer,inner,count; the command is root inside (without --setuid 0 it
  # would be "nobody", whose own id is not mapped).
  userns=(--user --map-users="${subuid%%:*},0,${subuid##*:}"
          --map-groups="${subgid%%:*},0,${subgid##*:}" --setuid 0 --setgid 0)
fi

remove_system() {
  local folder=$1
  [ -e "$folder" ] || return 0
  # Inside the namespace everything below the folder is root's.
  unshare "${userns[@]}" -- rm -rf --one-file-system "$folder"
  rm -rf "$folder"
}

if [ "${1:-}" = --remove ]; then
  remove_system "$root"
  remove_system "$root.new"
  exit 0
fi
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(plain readme)
[ "${1:-}" != --run ] || steps=()

# What runs first inside the new namespaces, as root there, while it still
# sees the host's files: mount what a system needs, then pivot_root.
# Arguments: the system's folder, host or private (the network), yes for
# real root, then the command.
inside='
set -euo pipefail
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
root=$1 net=$2 real_root=$3
shift 3
# The folder a mount point of its own, so that pivot_root takes it.
mount --bind "$root" "$root"
cd "$root"
mount -t proc -o nosuid,nodev,noexec proc proc
# The host'"'"'s /sys, read-only: a sysfs of its own would need a network
# namespace of its own, which the host network is not.
mount --rbind /sys sys
mount -o remount,bind,ro sys 2>/dev/null || true
# A small /dev: no device can be made in a user namespace, so the host'"'"'s
# harmless ones are bound in; Mesa and POSIX shared memory want /dev/shm.
mount -t tmpfs -o nosuid,mode=755,size=64k tmpfs dev
for node in null zero full random urandom tty; do
  : >"dev/$node"
  mount --bind "/dev/$node" "dev/$node"
done
# Real root may attach loop devices (a test mounts a file system image); in
# a user namespace the kernel refuses that, and the test says it skips.
if [ "$real_root" = yes ]; then
  for node in /dev/loop-control /dev/loop[0-9]*; do
    [ -e "$node" ] || continue
    : >"dev/${node#/dev/}"
    mount --bind "$node" "dev/${node#/dev/}"
  done
fi
mkdir dev/pts dev/shm
mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts dev/pts
ln -s pts/ptmx dev/ptmx
mount -t tmpfs -o nosuid,nodev,mode=1777 tmpfs dev/shm
ln -s /proc/self/fd dev/fd
ln -s /proc/self/fd/0 dev/stdin
ln -s /proc/self/fd/1 dev/stdout
ln -s /proc/self/fd/2 dev/stderr
mount -t tmpfs -o nosuid,nodev,mode=1777 tmpfs tmp
mount -t tmpfs -o nosuid,nodev,mode=755 tmpfs run
mkdir -m 1777 run/lock
# The host'"'"'s name servers, as a file (a link could point anywhere).
rm -f etc/resolv.conf
cat /etc/resolv.conf >etc/resolv.conf
# "/" a real mount point: a test makes it private in a mount namespace of
# its own and lays an overlay on /usr.
pivot_root . .
umount -l .
cd /
[ "$net" = host ] || ip link set lo up
# A host name that /etc/hosts knows: sudo looks it up, with no DNS here.
hostname debian13
echo debian13 >/etc/hostname
grep -qs "[[:space:]]localhost" /etc/hosts ||
  printf "127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n" >>/etc/hosts
grep -q "[[:space:]]debian13\$" /etc/hosts || printf "127.0.1.1\tdebian13\n" >>/etc/hosts
# This shell stays PID 1, reaping orphans; the command'"'"'s status is ours.
status=0
/usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" || status=$?
exit $status
'

# Runs a command in the system as its root: in_system host|private CMD...
in_system() {
  local net=$1
  shift
  local netns=()
  [ "$net" = host ] || netns=(--net)
  # --kill-child: when unshare ends, so does everything inside; when PID 1
  # inside ends, the kernel ends the rest (stray X servers included).
  unshare "${userns[@]}" --mount --propagation private --pid --ipc --uts \
    "${netns[@]}" --fork --kill-child -- \
    /bin/bash -c "$inside" enter "$root" "$net" "$real_root" "$@"
}

if [ "${1:-}" = --run ]; then
  shift
  [ -x "$root/usr/bin/apt-get" ] || { echo "debian13: no system made yet" >&2; exit 1; }
  in_system private "$@"
  exit
fi

if [ ! -x "$root/usr/bin/apt-get" ]; then
  mirror=$(debian_mirror)
  echo "== Debian 13 in ${root#"$PWD/"} from $mirror (mmdebstrap, about a minute and a half)"
  # What an interrupted run left goes first: mmdebstrap wants no folder.
  remove_system "$root"
  remove_system "$root.new"
  mkdir -p "$(dirname "$root")"
  # mount: umount must be there after pivot_root.
  mmdebstrap --quiet --mode=unshare --variant=apt --components=main \
    --include=ca-certificates,locales,iproute2,mount trixie "$root.new" "$mirror"
  mv "$root.new" "$root"
fi

echo "== The tree in /src of the Debian 13 system"
# A fresh clone: what git tracks and new files it does not ignore. Streamed
# in, as a normal user cannot write into the system from outside.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    tar -cf - --null -T - 2>/dev/null
else
  tar -cf - --exclude='./build*' .
fi | in_system host bash -c 'rm -rf /src && mkdir /src && tar -xf - -C /src'

echo "== Set-up on Debian 13"
in_system host bash /src/scripts/setup.sh test

echo "== The test command's steps on Debian 13: ${steps[*]}"
in_system private bash /src/scripts/test.sh --no-setup "${steps[@]}"
