#!/bin/sh
# cmake/user_autostart.sh PREFIX: after `cmake --install ... --prefix PREFIX`,
# makes the services host start with the installing user's sessions. A
# session reads autostart entries from the user's folder
# (${XDG_CONFIG_HOME:-~/.config}/autostart) and the system's
# (/etc/xdg/autostart), never from PREFIX/etc/xdg/autostart: the entry the
# install put there is copied into the user's folder. (The prefix /usr puts
# it into /etc/xdg/autostart itself, for every user: nothing to copy.) Run
# through sudo, the user is the one who called sudo. Says where the entry is.
set -eu
prefix=$1
entry="$prefix/etc/xdg/autostart/VrnServices.desktop"
if [ "$prefix" = /usr ] || [ ! -f "$entry" ]; then
  if [ -f /etc/xdg/autostart/VrnServices.desktop ]; then
    echo "zeph: the services host starts with every user's session (/etc/xdg/autostart/VrnServices.desktop)"
  fi
  exit 0
fi
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  # Made as that user, so that every folder made on the way is the user's.
  home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
  if [ -z "$home" ] || [ ! -d "$home" ]; then
    echo "zeph: no home folder for $SUDO_USER; the services host's autostart entry stays in $entry" >&2
    exit 1
  fi
  config="$home/.config"
  as_user() { runuser -u "$SUDO_USER" -- "$@"; }
else
  config="${XDG_CONFIG_HOME:-$HOME/.config}"
  as_user() { "$@"; }
fi
as_user mkdir -p "$config/autostart"
as_user cp "$entry" "$config/autostart/VrnServices.desktop"
echo "zeph: the services host starts with your sessions ($config/autostart/VrnServices.desktop)"
