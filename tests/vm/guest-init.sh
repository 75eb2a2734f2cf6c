#!/bin/sh
# The virtual machine's second stage, process 1 on the host's root with its RAM layer:
# mounts the kernel's file systems, loads evdev and uinput, starts udev, runs the suite
# given as $1 (with the checks named after it, else all) with its output on the second serial
# port, and powers the machine off.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/root LANG=C.UTF-8
exec </dev/null >/dev/ttyS1 2>&1
stty -F /dev/ttyS1 raw -echo 2>/dev/null

finish() {
    echo "vm-suite: status $1"
    sync
    /bin/busybox poweroff -f
}

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
# The checkout may lie under /tmp or /run, which get fresh file systems here: it stays in view
# through a bind mount made before they are covered, put back at its own path after.
repo=$(cd "$(dirname "$1")/../.." && pwd)
mkdir -p /mnt/repo
mount --bind "$repo" /mnt/repo
mount -t tmpfs -o mode=1777 tmpfs /tmp
mount -t tmpfs -o mode=0755 tmpfs /run
case "$repo" in
/tmp | /tmp/* | /run | /run/*)
    mkdir -p "$repo"
    mount --bind /mnt/repo "$repo"
    ;;
esac
mkdir -p /run/udev /run/user/0
chmod 700 /run/user/0
hostname trelvane-vm

for module in evdev uinput; do
    modprobe "$module" || { echo "vm: cannot load $module"; finish 125; }
done
udevd=/lib/systemd/systemd-udevd
[ -x "$udevd" ] || udevd=/usr/lib/systemd/systemd-udevd
"$udevd" --daemon || { echo "vm: systemd-udevd did not start"; finish 125; }
udevadm trigger --action=add
udevadm settle --timeout=60

"$@"
finish $?
