#!/bin/sh
# own-lock-place.sh COMMAND [ARG...]: runs the command in a mount namespace of its own, where
# the places of trelvane's one-copy lock, /run/user/UID and /tmp/trelvane-UID, are new empty
# folders of the user's alone. The copies of trelvane it starts neither meet the user's own
# Trelvane or another test run's, nor leave anything behind; the rest of the file system, the
# X servers' sockets in /tmp included, is shared. The command finds the file
# /run/user/.own-lock-place there, and may change both folders.
set -eu
if [ "${1:-}" != --inside ]; then
    uid=$(id -u)
    gid=$(id -g)
    if [ "$uid" = 0 ]; then
        exec unshare --mount --propagation private sh "$0" --inside "$uid" "$gid" "$@"
    fi
    # mount(8) mounts for root alone: the folders are made as root of a user namespace, and
    # the command runs as the user again, in a user namespace inside that one.
    exec unshare --user --map-root-user --mount --propagation private \
        sh "$0" --inside "$uid" "$gid" "$@"
fi
uid="$2"
gid="$3"
shift 3
# The session folders: a tmpfs over /run/user, or over /run where there is none.
if [ -d /run/user ]; then
    mount -t tmpfs -o mode=755 trelvane-runs /run/user
else
    mount -t tmpfs -o mode=755 trelvane-runs /run
    mkdir -m 755 /run/user
fi
mkdir -m 700 "/run/user/$uid"
: >/run/user/.own-lock-place
# The folder under /tmp is a mount point of this namespace alone; made on the shared /tmp
# when missing, as trelvane itself would.
own="/tmp/trelvane-$uid"
[ -d "$own" ] || mkdir -m 700 "$own"
mount -t tmpfs -o mode=700 trelvane-own "$own"
if [ "$(id -u)" != "$uid" ]; then
    exec unshare --user --map-user="$uid" --map-group="$gid" "$@"
fi
exec "$@"
