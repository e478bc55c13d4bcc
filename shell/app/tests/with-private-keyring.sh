#!/bin/sh
# Runs a command inside a private D-Bus session bus with its own Secret
# Service: a gnome-keyring-daemon whose "login" keyring (the default
# collection) is created and unlocked with a throw-away password. Home, data,
# configuration and runtime folders all point into a temporary folder that is
# removed afterwards, so the user's own keyring and session bus are never
# touched. Works headless and as root (no display, no PAM, no systemd).
#
#   with-private-keyring.sh [--without-secret-service] COMMAND [ARG...]
#
# --without-secret-service gives a private session bus on which nothing
# provides org.freedesktop.secrets (no keyring daemon, no service activation).
#
# Needs dbus-run-session (dbus-daemon) and gnome-keyring-daemon
# (gnome-keyring); tools/install-deps.sh installs both.
set -eu

with_keyring=yes
if [ "${1:-}" = "--without-secret-service" ]; then
  with_keyring=no
  shift
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [--without-secret-service] COMMAND [ARG...]" >&2
  exit 2
fi

need() {
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "$0: $1 is missing ($2; tools/install-deps.sh installs it)" >&2
    exit 1
  fi
}
need dbus-run-session "package dbus-daemon"
[ "$with_keyring" = no ] || need gnome-keyring-daemon "package gnome-keyring"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -m 700 "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime"

export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/data"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK DISPLAY WAYLAND_DISPLAY

# The private session bus has no service folders: nothing is started on
# demand, so the keyring below must be on the bus by itself (and without it
# nothing provides the Secret Service).
cat >"$scratch/session.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF

status=0
if [ "$with_keyring" = yes ]; then
  # --unlock starts the daemon, reads the login password from standard
  # input, creates the "login" keyring with it (it becomes the default
  # collection) and unlocks it. --start then asks that daemon, through its
  # control socket in XDG_RUNTIME_DIR, to start the Secret Service component,
  # which takes org.freedesktop.secrets on the bus before --start returns (so
  # nothing depends on D-Bus activation). The daemon ends with the bus.
  dbus-run-session --config-file="$scratch/session.conf" -- sh -c '
    log="$XDG_RUNTIME_DIR/gnome-keyring.log"
    if ! printf "%s" kestrel-test-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>"$log" ||
       ! gnome-keyring-daemon --start --components=secrets >/dev/null 2>>"$log"; then
      cat "$log" >&2
      echo "with-private-keyring.sh: gnome-keyring-daemon did not start" >&2
      exit 1
    fi
    exec "$@"' with-private-keyring "$@" || status=$?
else
  dbus-run-session --config-file="$scratch/session.conf" -- "$@" || status=$?
fi
exit "$status"
