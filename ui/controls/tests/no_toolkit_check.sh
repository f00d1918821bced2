#!/usr/bin/env bash
# Fails when one of the given engine libraries, plug-ins or engine programs pulls in the window
# toolkit: a shared object or program that needs a libwx_* library, or a static library whose
# objects refer to a wx symbol.
set -euo pipefail
status=0
for f in "$@"; do
  if [ ! -e "$f" ]; then
    echo "missing: $f"; status=1; continue
  fi
  case "$f" in
    *.a)
      if nm -C --undefined-only "$f" 2>/dev/null | grep -E '\bwx[A-Z_]' | head -5 | grep -q .; then
        echo "$f refers to the window toolkit:"; nm -C --undefined-only "$f" | grep -E '\bwx[A-Z_]' | head -5
        status=1
      fi ;;
    *)
      if readelf -d "$f" | grep -E 'NEEDED.*libwx_' ; then
        echo "$f needs the window toolkit"; status=1
      fi ;;
  esac
done
[ $status -eq 0 ] && echo "no window toolkit in: $*"
exit $status
