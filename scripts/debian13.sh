#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Usage: scripts/debian13.sh [STEPS...]
# Builds and tests lumaro on Debian 13 (trixie) from this Debian 12 machine:
# makes a Debian 13 system in build-d13/rootfs with mmdebstrap from Debian's
# archive, installs there what set-up installs on Debian 13 (scripts/setup.sh
# translates the package names), copies the tree into it and runs the test
# command's steps there (default: "plain package", the whole suite and the
# Debian package with lintian, installed and run). Needs root (mounts and a
# chroot); a normal user runs it through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || exec sudo --preserve-env=PATH bash "$0" "$@"
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(plain package)

root=$PWD/build-d13/rootfs
mirror=http://deb.debian.org/debian

unmount_all() {
  for folder in run tmp dev sys proc; do
    mountpoint -q "$root/$folder" && umount -R "$root/$folder"
  done
  mountpoint -q "$root" && umount "$root"
  true
}

mount_all() {
  # The root a mount point of its own, so that inside the chroot "/" can be
  # made private in a new mount namespace (a test hides a package's files).
  mountpoint -q "$root" || { mount --bind "$root" "$root"; mount --make-private "$root"; }
  mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
  mountpoint -q "$root/sys" || { mount --rbind /sys "$root/sys"; mount --make-rslave "$root/sys"; }
  # /dev with /dev/pts and /dev/shm.
  mountpoint -q "$root/dev" || { mount --rbind /dev "$root/dev"; mount --make-rslave "$root/dev"; }
  mountpoint -q "$root/tmp" || mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
  mountpoint -q "$root/run" || mount -t tmpfs -o mode=755 tmpfs "$root/run"
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
}

# Runs a command in the chroot, as root with a plain environment.
in_chroot() {
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

# The same with a network and IPC namespace of its own (loopback only): the
# chroot's X servers must not meet the host's through abstract sockets, as
# its /tmp lock files cannot see the host's.
in_chroot_apart() {
  unshare --net --ipc --fork -- /bin/sh -c 'ip link set lo up 2>/dev/null; exec "$@"' sh \
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

trap unmount_all EXIT
unmount_all

if [ ! -x "$root/usr/bin/apt-get" ]; then
  echo "== Debian 13 in build-d13/rootfs (mmdebstrap)"
  rm -rf "$root"
  mkdir -p "$(dirname "$root")"
  mmdebstrap --quiet --variant=apt --components=main \
    --include=ca-certificates,locales,iproute2 trixie "$root" "$mirror"
fi
mount_all

echo "== The tree in build-d13/rootfs/src"
rm -rf "$root/src"
mkdir -p "$root/src"
git ls-files -z --cached --others --exclude-standard |
  tar -cf - --null -T - 2>/dev/null | tar -xf - -C "$root/src"

echo "== Set-up on Debian 13"
in_chroot bash /src/scripts/setup.sh test

echo "== The test command's steps on Debian 13: ${steps[*]}"
in_chroot_apart bash /src/scripts/test.sh --no-setup "${steps[@]}"
