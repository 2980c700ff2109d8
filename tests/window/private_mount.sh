# Sourced first by the window tests that mount a file system of their own: runs the test again in
# a private mount namespace, then on its own Xvfb server. Exits 77 (skipped) where no private
# mount namespace can be had.
if [ -z "${VEXA_IN_NAMESPACE:-}" ]; then
    export VEXA_IN_NAMESPACE=1
    # As root a mount namespace is enough; otherwise a user namespace brings one.
    if unshare -m --propagation private true 2>/dev/null; then
        exec unshare -m --propagation private "$0" "$@"
    elif unshare -r -m --propagation private true 2>/dev/null; then
        exec unshare -r -m --propagation private "$0" "$@"
    fi
    echo "SKIP: no private mount namespace here"
    exit 77
fi
if [ -z "${VEXA_IN_XVFB:-}" ]; then
    exec env VEXA_IN_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
# Once session.sh is sourced: a memory file system of size $1 as the data folder ($data), with
# the application's folder made, unmounted at the end (twice: a bind mount may lie over it).
mount_data() {
    data=$home/data
    trap 'umount "$data" 2>/dev/null; umount "$data" 2>/dev/null; cleanup' EXIT
    mkdir -p "$data"
    mount -t tmpfs -o "size=$1,mode=0700" tmpfs "$data" || { echo "SKIP: a memory file system cannot be mounted here"; exit 77; }
    mkdir -p "$data/kaso/vexa"
    chmod 700 "$data/kaso" "$data/kaso/vexa"
}
