#!/usr/bin/env bash
# systemd-analyze verify over the shipped units, made for this build (its pellax, a
# configuration folder of the test's own): any complaint fails, a warning too.
# Usage: verify-units.sh SOURCE_DIR PELLAX_BINARY
set -euo pipefail
src=$1
pellax=$2
if ! command -v systemd-analyze >/dev/null 2>&1; then
    echo "SKIP: systemd-analyze is not installed (package systemd); the units are not verified"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/units" "$work/etc" "$work/man/man1"
cp "$src"/dist/man/*.1 "$work/man/man1/" # Documentation=man:... must resolve
bindir=$(dirname "$pellax")
make_unit() { # template unit-name
    sed -e "s|@PELLAX_INSTALL_FULL_BINDIR@|$bindir|g" -e "s|@PELLAX_INSTALL_CONFIG_DIR@|$work/etc|g" \
        "$src/dist/systemd/$1" >"$work/units/$2"
    if grep -q '@[A-Z_]*@' "$work/units/$2"; then
        echo "FAIL: $1 has a placeholder the build does not fill in"
        exit 1
    fi
}
make_unit pellax@.service.in pellax@check.service
make_unit pellax.service.in pellax.service

# Documentation=man:... is checked by running man; without man-db it cannot be.
man_check=()
command -v man >/dev/null 2>&1 || man_check=(--man=no)
status=0
for unit in pellax@check.service pellax.service; do
    out=$(MANPATH="$work/man" systemd-analyze verify "${man_check[@]}" "$work/units/$unit" 2>&1) || status=1
    if [ -n "$out" ]; then
        echo "$unit:"
        echo "$out"
        status=1
    fi
done
# What the units promise the operator.
grep -q '^Type=notify$' "$work/units/pellax@check.service" || { echo "FAIL: not Type=notify"; status=1; }
for unit in pellax@check.service pellax.service; do
    grep -q '^RestartPreventExitStatus=2$' "$work/units/$unit" || { echo "FAIL: $unit restarts on 2"; status=1; }
done
if grep -q 'network-online' "$work/units/pellax.service"; then
    echo "FAIL: the user unit names network-online.target, which a user's manager does not have"
    status=1
fi
[ "$status" = 0 ] && echo "units verified: pellax@.service, pellax.service"
exit "$status"
