#!/bin/bash
# The kernel suite, run inside the virtual machine as root: each check is one command; prints
# each check's output, a line for each as CTest does, and CTest's summary line. Exits 0 when
# every check passed.   suite.sh [CHECK...]   (only these checks)
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
bin="$root/build/release"
export GTEST_COLOR=no

deb=$(ls "$root"/build/vm/package/trelvane_*.deb 2>/dev/null | head -n 1)
# Each check: its name, then the command (bash) after a bar.
checks=(
    "vm.uinput|$bin/tests/vm/vm_kernel_tests --gtest_filter='KernelUinput*'"
    "vm.shifter|$bin/tests/vm/vm_kernel_tests --gtest_filter='KernelShifter*'"
    "vm.stick.udev|$bin/tests/vm/vm_kernel_tests --gtest_filter='*KernelStick*'"
    "vm.stick.no_udev|SDL_JOYSTICK_DISABLE_UDEV=1 $bin/tests/vm/vm_kernel_tests --gtest_filter='*KernelStick*'"
    "vm.package|$here/package_check.sh '$deb'"
    "vm.wake|QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/run/user/0 $bin/tests/vm/vm_wake_tests"
    "vm.window|XDG_RUNTIME_DIR=/run/user/0 sh $root/tests/linux/with-xvfb.sh 0 - $bin/tests/vm/vm_window_tests --gtest_filter='-KernelWindowShifter*'"
    "vm.window.shifter|XDG_RUNTIME_DIR=/run/user/0 sh $root/tests/linux/with-xvfb.sh 0 - $bin/tests/vm/vm_window_tests --gtest_filter='KernelWindowShifter*'"
)

# Only the checks named on the command line, when some are.
if [ $# -gt 0 ]; then
    chosen=()
    for check in "${checks[@]}"; do
        for name in "$@"; do
            [ "${check%%|*}" = "$name" ] && chosen+=("$check")
        done
    done
    [ ${#chosen[@]} -gt 0 ] || { echo "no check named $*"; exit 1; }
    checks=("${chosen[@]}")
fi

passed=0 failed=0 total=${#checks[@]} n=0 failures=()
suite_start=$(date +%s)
for check in "${checks[@]}"; do
    n=$((n + 1))
    name="${check%%|*}" command="${check#*|}"
    echo "---- $n/$total $name: $command"
    start=$(date +%s%N)
    timeout --kill-after=10 300 bash -c "$command"
    status=$?
    tenths=$((($(date +%s%N) - start) / 100000000))
    seconds="$((tenths / 10)).$((tenths % 10))"
    if [ "$status" = 0 ]; then
        result=Passed passed=$((passed + 1))
    else
        result="***Failed (status $status)" failed=$((failed + 1)) failures+=("$name")
    fi
    printf '%2d/%d Test #%d: %s %s %s   %s sec\n' "$n" "$total" "$n" "$name" \
        "$(printf '%*s' $((40 - ${#name})) '' | tr ' ' .)" "$result" "$seconds"
done
echo
echo "$((passed * 100 / total))% tests passed, $failed tests failed out of $total"
echo
echo "Total Test time (real) = $(($(date +%s) - suite_start)) sec"
if [ "$failed" -gt 0 ]; then
    echo
    echo "The following tests FAILED:"
    for name in "${failures[@]}"; do
        echo "	$name (Failed)"
    done
    exit 1
fi
exit 0
