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
owner=
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  owner=$SUDO_USER
  home=$(getent passwd "$owner" | cut -d: -f6)
  config="$home/.config"
else
  config="${XDG_CONFIG_HOME:-$HOME/.config}"
fi
made=
[ -d "$config/autostart" ] || made=yes
mkdir -p "$config/autostart"
cp "$entry" "$config/autostart/VrnServices.desktop"
if [ -n "$owner" ]; then
  [ -n "$made" ] && chown "$owner:" "$config/autostart"
  chown "$owner:" "$config/autostart/VrnServices.desktop"
fi
echo "zeph: the services host starts with your sessions ($config/autostart/VrnServices.desktop)"
