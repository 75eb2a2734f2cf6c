#!/bin/bash
# The Debian package on the virtual machine, whose changes go to its RAM layer only: installs
# it, checks that udev gives /dev/uinput the rule's uaccess tag, and that the package's
# module list loads uinput at start-up (systemd-modules-load, as the system would).
#   package_check.sh PACKAGE.deb
set -u
deb="$1"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
rule=/usr/lib/udev/rules.d/60-trelvane-uinput.rules
list=/usr/lib/modules-load.d/trelvane-uinput.conf

has_tag() {
    udevadm info --query=property --name=/dev/uinput 2>/dev/null | grep -Eq '^TAGS=.*:uaccess:'
}

[ -f "$deb" ] || { echo "FAIL: no package at $deb"; exit 1; }
has_tag && fail "/dev/uinput has the uaccess tag before the package is installed"

# man-db's trigger would rebuild the whole manual index, minutes in the emulated machine;
# without this file it passes (the layer goes with the machine).
rm -f /var/lib/man-db/auto-update
dpkg -i "$deb" || { echo "FAIL: dpkg -i $deb"; exit 1; }
[ -f "$rule" ] && pass "the udev rule is installed" || fail "no $rule"
[ -f "$list" ] && pass "the module list is installed" || fail "no $list"

# postinst reloads the rules and replays uinput's event; the tag is there without a restart.
udevadm settle --timeout=60
has_tag && pass "udev tags /dev/uinput uaccess after installing" ||
    fail "/dev/uinput has no uaccess tag: $(udevadm info --name=/dev/uinput 2>&1)"
test_output=$(udevadm test /sys/devices/virtual/misc/uinput 2>&1)
grep -q "60-trelvane-uinput.rules" <<<"$test_output" &&
    pass "udevadm test applies 60-trelvane-uinput.rules" ||
    fail "udevadm test does not read the rule: $test_output"
grep -Eq '^TAGS=.*:uaccess:' <<<"$test_output" &&
    pass "udevadm test gives the uaccess tag" ||
    fail "udevadm test gives no uaccess tag"

# The module list, as at start-up: uinput unloaded first (postinst has loaded it).
modprobe -r uinput || fail "uinput cannot be unloaded"
[ -d /sys/module/uinput ] && fail "uinput is still loaded"
modules_load=/lib/systemd/systemd-modules-load
if [ -x "$modules_load" ]; then
    "$modules_load" || fail "systemd-modules-load failed"
    how="systemd-modules-load"
else
    grep -v '^[[:space:]]*\(#\|$\)' "$list" | while read -r module; do modprobe "$module"; done
    how="modprobe from the list (no systemd-modules-load)"
fi
[ -d /sys/module/uinput ] && pass "$how loads uinput from $list" ||
    fail "$how did not load uinput"
udevadm settle --timeout=60
has_tag && pass "/dev/uinput keeps the tag once the module is loaded again" ||
    fail "/dev/uinput lost the uaccess tag after the module was loaded again"

if [ "$failures" -gt 0 ]; then
    echo "$failures package checks failed"
    exit 1
fi
exit 0
