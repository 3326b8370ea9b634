#!/usr/bin/env bash
# Starts a private CUPS scheduler for the printing tests, everything under one
# throwaway folder: its configuration, spool, logs, a Unix socket to talk to it,
# and the PDFs of a cups-pdf printer. cups-pdf reads its configuration from the
# fixed folder /etc/cups, so the scheduler runs in a private mount namespace in
# which a throwaway folder is mounted over /etc/cups; the real one is never

#   private_cupsd.sh start <dir>   prints the socket path once the scheduler answers
#   private_cupsd.sh stop <dir>
set -euo pipefail
cmd=$1 dir=$2
case $cmd in
start)
  mkdir -p "$dir"/{etc,spool/tmp,cache,state,log,pdf}
  etc=$dir/etc sock=$dir/cups.sock
  chmod 0755 "$dir" "$dir/etc" "$dir/pdf"
  chgrp lp "$dir/spool" "$dir/spool/tmp" "$dir/cache" "$dir/state"
  chmod 0710 "$dir/spool"; chmod 1770 "$dir/spool/tmp"; chmod 0770 "$dir/cache" "$dir/state"
  cat > "$etc/cupsd.conf" <<CONF
Listen $sock
LogLevel info
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  cat > "$etc/cups-files.conf" <<CONF
ServerRoot $etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
User lp
Group lp
SystemGroup root lpadmin
CONF
  cat > "$etc/cups-pdf.conf" <<CONF
Out $dir/pdf
AnonDirName $dir/pdf
Log $dir/log
Grp lpadmin
CONF
  touch "$etc/printers.conf"
  unshare --mount --propagation private sh -c '
    mount --bind "$1" /etc/cups && exec cupsd -f -c "$1/cupsd.conf" -s "$1/cups-files.conf"' sh "$etc" \
    >"$dir/log/cupsd.out" 2>&1 &
  echo $! > "$dir/cupsd.pid"
  for _ in $(seq 1 200); do
    lpstat -h "$sock" -r 2>/dev/null | grep -q 'is running' && break
    sleep 0.05
  done
  lpstat -h "$sock" -r | grep -q 'is running'
  echo "$sock"
  ;;
stop)
  if [ -f "$dir/cupsd.pid" ]; then
    kill "$(cat "$dir/cupsd.pid")" 2>/dev/null || true
    rm -f "$dir/cupsd.pid"
  fi
  ;;
esac
