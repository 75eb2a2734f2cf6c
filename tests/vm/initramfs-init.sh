#!/bin/busybox sh
# The virtual machine's first stage: mounts the host's root read-only over 9p with a RAM
# layer on top, and hands over to the second stage on it. Settings come from /vm.conf.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
. /vm.conf

fail() {
    echo "vm: $*" >/dev/ttyS1
    echo "vm-suite: status 125" >/dev/ttyS1
    poweroff -f
}

# busybox insmod resolves no dependencies: the order matters.
for module in virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci \
    netfs fscache 9pnet 9pnet_virtio 9p overlay; do
    [ -f "/modules/$module.ko" ] || continue
    insmod "/modules/$module.ko" || fail "cannot load the kernel module $module"
done

mkdir -p /host /ram /root
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144,cache=loose hostroot /host ||
    fail "cannot mount the host's root over 9p"
mount -t tmpfs -o size=1536m,mode=0755 tmpfs /ram || fail "cannot mount the RAM layer"
mkdir -p /ram/upper /ram/work
mount -t overlay overlay -o lowerdir=/host,upperdir=/ram/upper,workdir=/ram/work /root ||
    fail "cannot mount the overlay"
[ -x "/root$VM_STAGE2" ] || fail "the second stage $VM_STAGE2 is not on the host's root"
mount --move /dev /root/dev
umount /proc /sys
exec switch_root /root "$VM_STAGE2" "$VM_SUITE" $VM_CHECKS
