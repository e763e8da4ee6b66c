#!/usr/bin/env bash
# Runs a test program as an ordinary account, so that checks of modes, owners and permissions mean what they mean for
# a user: the superuser may open, write and search almost anything, and a test run only by it cannot see a fault there.
#
# Usage: as_test_user.sh PROGRAM [ARGUMENTS...]
#
# Run by the superuser, it creates (once, under a lock, so that parallel tests agree) the system account
# "pulsewright-test", whose extra group "pulsewright-band" lets tests check that a file keeps a group other than the
# user's own, and runs PROGRAM as that account. Run by anyone else, it runs PROGRAM as that user, who is already
# unprivileged. Either way PROGRAM gets a fresh home, temporary folder and runtime folder of its own, mode 0700, and
# umask 022; they are removed afterwards. The exit status is PROGRAM's.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 PROGRAM [ARGUMENTS...]" >&2
    exit 2
fi

account=pulsewright-test
band=pulsewright-band
program=$(realpath "$1")
shift

if [ "$(id -u)" -ne 0 ]; then
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/pulsewright-user.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    mkdir -m 0700 "$scratch/home" "$scratch/tmp" "$scratch/runtime"
    status=0
    (umask 022 && HOME="$scratch/home" TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/runtime" "$program" "$@") ||
        status=$?
    exit "$status"
fi

(
    flock 9
    getent group "$band" >/dev/null || groupadd --system "$band"
    if ! getent passwd "$account" >/dev/null; then
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin --groups "$band" "$account"
    fi
) 9>/run/lock/pulsewright-test-user.lock

uid=$(id -u "$account")
gid=$(id -g "$account")

scratch=$(mktemp -d /tmp/pulsewright-user.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
chmod 0755 "$scratch"
mkdir -m 0700 "$scratch/home" "$scratch/tmp" "$scratch/runtime" "$scratch/bin"

# A build tree under a folder that others may not search (a clone in /root) is out of the account's reach: the
# program then runs from a copy. It reads nothing else of the build tree.
if ! setpriv --reuid="$uid" --regid="$gid" --init-groups test -x "$program"; then
    cp "$program" "$scratch/bin/"
    program="$scratch/bin/$(basename "$program")"
fi
chown -R "$uid:$gid" "$scratch/home" "$scratch/tmp" "$scratch/runtime" "$scratch/bin"

# The environment is built afresh: nothing of the superuser's own (its home, its runtime folder) leaks in, only what
# the tests and the sanitizers read.
environment=(PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 HOME="$scratch/home" TMPDIR="$scratch/tmp"
             XDG_RUNTIME_DIR="$scratch/runtime" USER="$account" LOGNAME="$account")
for name in ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS LSAN_OPTIONS GTEST_COLOR; do
    [ -n "${!name:-}" ] && environment+=("$name=${!name}")
done

status=0
(cd "$scratch/tmp" && umask 022 &&
     setpriv --reuid="$uid" --regid="$gid" --init-groups env -i "${environment[@]}" "$program" "$@") || status=$?
exit "$status"
