#!/bin/sh
# One caller's game on a TCP connection that a launcher such as tcpserver (ucspi-tcp)
# or inetd hands over as standard input and output, e.g.
#
#   tcpserver -c 8 -H -R 0 2323 /bbs/doors/tavi/door32-socket.sh /UTF8
#   inetd.conf:  2323 stream tcp nowait bbs /bbs/doors/tavi/door32-socket.sh door32-socket.sh /UTF8
#
# It writes a DOOR32.SYS for this connection (comm type 2, telnet, on descriptor 0)
# into a directory of its own, runs tavi-on in the data directory with /DROP= naming
# that file and the script's own arguments as further switches (/UTF8 for telnet
# clients in UTF-8 terminals), and removes the directory when the game ends.
#
# A recipe for trying the door out, not for a board: without a BBS nobody has logged the
# caller in, so every caller plays under the one name in TAVI_CALLER and the standings
# are kept by that name. One caller plays at a time: a second connection while the first
# plays is told "You are already playing on another node." and let go. A BBS that logs
# its callers in writes their names in its own drop file and passes that file with
# /DROP= instead (see launch-recipes.txt).
#
# Settings (environment):
#   TAVI_DATA     the data directory (default /var/games/tavi-on)
#   TAVI_CONFIG   the configuration file (default $TAVI_DATA/tavi.cfg)
#   TAVI_DOOR     the program (default tavi-on on the PATH, else /usr/games/tavi-on)
#   TAVI_CALLER   the caller's name (default Guest)
#   TAVI_MINUTES  minutes allowed per call (default 60)
set -eu
# The data directory is shared by every node, whichever user each runs as: every file a
# node makes (ERROR.LOG, the lock files, the player file) must stay writable for the
# group, whatever umask the launcher hands over (tcpserver and inetd give 022).
umask 002
data=${TAVI_DATA:-/var/games/tavi-on}
config=${TAVI_CONFIG:-$data/tavi.cfg}
# On the PATH, else where the Debian package puts it (/usr/games is not on every PATH).
door=${TAVI_DOOR:-$(command -v tavi-on || echo /usr/games/tavi-on)}
caller=${TAVI_CALLER:-Guest}
minutes=${TAVI_MINUTES:-60}

node=$(mktemp -d "${TMPDIR:-/tmp}/tavi-node.XXXXXX")
trap 'rm -rf "$node"' EXIT
# DOOR32.SYS: comm type, handle, baud, BBS id, user record, real name, alias,
# security level, minutes left, emulation (1 = ANSI), node number.
printf '%s\r\n' 2 0 38400 door32-socket.sh 1 "$caller" "$caller" 10 "$minutes" 1 1 \
  >"$node/DOOR32.SYS"
cd "$data"
"$door" "$config" "/DROP=$node/DOOR32.SYS" "$@"
