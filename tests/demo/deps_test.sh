#!/usr/bin/env bash
# tools/deps.sh as a user who is not root and has no sudo, on a machine that
# lacks packages: it refuses with the command to run as root, and never
# says it is installing. Argument: the source folder.
set -euo pipefail
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A PATH of its own: every package missing (dpkg -s fails), a user id that is
# not root, no sudo.
mkdir "$tmp/bin"
ln -s "$(command -v bash)" "$tmp/bin/bash"
printf '#!%s\nexit 1\n' "$(command -v bash)" >"$tmp/bin/dpkg"
printf '#!%s\necho 1000\n' "$(command -v bash)" >"$tmp/bin/id"
chmod +x "$tmp/bin/dpkg" "$tmp/bin/id"
status=0
PATH=$tmp/bin "$src/tools/deps.sh" demo >"$tmp/out" 2>&1 || status=$?
cat "$tmp/out"
[ "$status" -eq 1 ] || { echo "FAIL: deps.sh ended with $status, not 1"; exit 1; }
grep -q '^Not root and no sudo here' "$tmp/out" || { echo "FAIL: no refusal"; exit 1; }
grep -q 'apt-get install --no-install-recommends .*qt6-base-dev' "$tmp/out" ||
  { echo "FAIL: the refusal does not give the command to run"; exit 1; }
! grep -q 'Installing' "$tmp/out" || { echo "FAIL: it said it was installing, then refused"; exit 1; }
echo "PASS"
