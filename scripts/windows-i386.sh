#!/usr/bin/env bash
# The system's own target run for real: the end-to-end suite against the
# i386 Windows build under Debian's 32-bit Wine.
#
# The kernel of these machines cannot execute 32-bit code, so the suite runs
# in a full-system emulator (qemu, software emulation, no KVM) that boots
# Debian's own amd64 kernel, which can. The guest mounts this machine's root
# read-only over 9p, with a memory file system on /tmp for the tests' files
# and the Wine prefix, chroots into it and runs the native build's
# end-to-end suite with RT_WINDOWS_BUILD pointing at build-win-i686. The
# kernel package is downloaded and unpacked into build-vm-i386/, never
# installed; the guest's first program is busybox.
#
# Needs the native build in build/ and the i386 build in build-win-i686/
# (scripts/test.sh and scripts/windows.sh make them). Takes 8 to 11
# minutes here once the packages are in: the boot and the Wine prefix 2.5,
# the suite 2, the failure sweep 4 to 6.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

repo=$PWD
vm=$repo/build-vm-i386
for needed in build/tests/e2e_tests build-win-i686/hypotenuse.exe; do
  [ -e "$needed" ] || { echo "missing $needed: run scripts/test.sh first" >&2; exit 1; }
done

# 32-bit Wine comes from the i386 architecture's packages.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  apt_get update -qq
fi
need=()
command -v qemu-system-x86_64 >/dev/null || need+=(qemu-system-x86)
command -v cpio >/dev/null || need+=(cpio)
# A static busybox: the initramfs has no C library.
if [ ! -x /bin/busybox ] || ldd /bin/busybox >/dev/null 2>&1; then need+=(busybox-static); fi
[ -x /usr/lib/wine/wine ] || need+=(wine32:i386)
install_packages "${need[@]}"

# Debian's current amd64 kernel, unpacked once.
mkdir -p "$vm"
current_kernel() {
  apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ {print $2; exit}'
}
kernel_package=$(current_kernel)
if [ -z "$kernel_package" ]; then  # package lists not yet fetched
  apt_get update -qq
  kernel_package=$(current_kernel)
fi
if [ ! -d "$vm/kernel/$kernel_package" ]; then
  rm -rf "$vm/kernel" "$vm/download"
  mkdir -p "$vm/download" "$vm/kernel/$kernel_package"
  (cd "$vm/download" && apt_get download -qq "$kernel_package" 2>/dev/null)
  dpkg-deb -x "$vm"/download/*.deb "$vm/kernel/$kernel_package"
  rm -rf "$vm/download"
fi
kernel_root=$vm/kernel/$kernel_package
vmlinuz=$(ls "$kernel_root"/boot/vmlinuz-*)
modules=$(ls -d "$kernel_root"/lib/modules/*/kernel)

# The initramfs: busybox, the modules for virtio and 9p in the order of
# their dependencies, and an init that mounts the host's root and runs the
# suite in it.
initramfs=$vm/initramfs
rm -rf "$initramfs"
mkdir -p "$initramfs"/{bin,dev,proc,sys,host,modules}
cp /bin/busybox "$initramfs/bin/busybox"
module_order="virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci
              9pnet 9pnet_virtio netfs fscache 9p"
for m in $module_order; do
  cp "$(find "$modules" -name "$m.ko" | head -1)" "$initramfs/modules/"
done
cat > "$initramfs/init" <<EOF
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
for m in $(echo $module_order); do insmod /modules/\$m.ko || echo "insmod \$m failed"; done
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144,cache=loose hostroot /host
mount -t proc proc /host/proc
mount -t sysfs sysfs /host/sys
mount -t devtmpfs devtmpfs /host/dev
mkdir -p /host/dev/pts
mount -t devpts devpts /host/dev/pts
ln -s /proc/self/fd /host/dev/fd
ln -s /proc/self/fd/0 /host/dev/stdin
ln -s /proc/self/fd/1 /host/dev/stdout
ln -s /proc/self/fd/2 /host/dev/stderr
# /tmp in memory for the tests' files and the Wine prefix; a work tree
# under /tmp (a clone made there) stays visible through a bind mount.
mkdir -p /repo
mount -o bind '/host$repo' /repo
mount -t tmpfs -o size=2g tmpfs /host/tmp
case '$repo' in
  /tmp/*) mkdir -p '/host$repo' && mount -o bind /repo '/host$repo' ;;
esac
echo "guest: running the suite"
chroot /host /bin/bash '$repo/scripts/windows-i386-guest.sh' '$repo'
echo "RT-I386-STATUS=\$?"
sync
poweroff -f
EOF
chmod +x "$initramfs/init"
(cd "$initramfs" && find . | cpio -o -H newc --quiet | gzip -1 > "$vm/initramfs.gz")

# The default CPU model: a richer one (-cpu max) crashed the guest kernel on
# a 32-bit return to user mode.
console=$vm/console.log
echo "booting the emulator ($kernel_package); its console follows"
set +e
timeout 2400 qemu-system-x86_64 -m 4096 -smp 2 -display none -no-reboot -monitor none \
  -serial stdio -kernel "$vmlinuz" -initrd "$vm/initramfs.gz" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1" \
  -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
  </dev/null 2>&1 | sed -u 's/\r$//' | tee "$console"
set -e
status=$(sed -n 's/^RT-I386-STATUS=\([0-9]*\)$/\1/p' "$console" | tail -1)
if [ -z "$status" ]; then
  echo "the guest ended without a status (timeout or crash); see $console" >&2
  exit 1
fi
exit "$status"
