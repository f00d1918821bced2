#!/usr/bin/env bash
# Installs the build into a temporary folder, sets a fresh home up with the set-up program and
# starts QLMain twice: the first run registers the file types, the second changes nothing, and
# running the set-up again changes nothing either.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share
unset XDG_DOCUMENTS_DIR
mkdir -p "$HOME"
fail() { echo "FAIL: $*" >&2; exit 1; }
# QLMain runs until it is told to stop: start it, send SIGTERM once it handles that signal (or
# let it end by itself), and give back its exit status.
qlmain() {
  "$prefix/QLMain" "$@" &
  local pid=$! mask
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    if [ -n "$mask" ] && (( (0x$mask >> 14) & 1 )); then kill -TERM "$pid"; break; fi
    sleep 0.1
  done
  wait "$pid"
}

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in QLMain QLSetup Demofiles.zip Modules/config.xml Modules/Tervane.so Modules/Corlix.so Modules/Pellam.so; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
[ -d "$prefix/System Templates" ] || fail "no System Templates folder"
# The command-line vigilet maker is a helper of the tests, not a part of the program.
[ -e "$prefix/QLNewVigilet" ] && fail "installed: QLNewVigilet"

store=$XDG_CONFIG_HOME/my-quorrel/registry.xml
settings="$XDG_DATA_HOME/My Quorrel/settings.xml"
"$prefix/QLSetup"
grep -q 'Install Path' "$store" || fail "no Install Path"
grep -q 'Data Path' "$store" && fail "the set-up wrote Data Path"
cmp -s "$prefix/Demofiles.zip" "$HOME/Documents/My Quorrel/Demofiles.zip" || fail "no demonstration data in the documents folder"

qlmain || fail "first run"
grep -q 'Data Path' "$store" || fail "first run did not record the data folder"
grep -q 'MyQuorrel.ql_vigilet' "$store" || fail "first run did not register the file types"
[ -f "$XDG_DATA_HOME/applications/my-quorrel.desktop" ] || fail "no desktop entry"
[ -d "$HOME/Documents/My Quorrel/Web page snapshots" ] || fail "no snapshots folder"

# The desktop's view: valid entries that start the installed program and name its icon, the icon in
# the user's theme, and the file types opened by the entries.
apps=$XDG_DATA_HOME/applications
desktop-file-validate "$apps/my-quorrel.desktop" "$apps/my-quorrel-snapshot.desktop" || fail "invalid desktop entry"
grep -qxF "Exec=\"$prefix/QLMain\" /open %f" "$apps/my-quorrel.desktop" || fail "the entry does not start QLMain"
for entry in my-quorrel my-quorrel-snapshot; do
  grep -qx "Icon=my-quorrel" "$apps/$entry.desktop" || fail "$entry.desktop names no icon"
done
grep -q "<svg" "$XDG_DATA_HOME/icons/hicolor/scalable/apps/my-quorrel.svg" || fail "no program icon"
export XDG_DATA_DIRS=$XDG_DATA_HOME:/usr/share
for type in vigilet template info tags changes; do
  grep -qx "50:application/x-ql-$type:\*.ql_$type" "$XDG_DATA_HOME/mime/globs2" || fail "no MIME type for .ql_$type"
done
for type in vigilet template; do
  [ "$(xdg-mime query default "application/x-ql-$type")" = my-quorrel.desktop ] || fail ".ql_$type does not open in QLMain"
done
for type in info tags changes; do
  [ "$(xdg-mime query default "application/x-ql-$type")" = my-quorrel-snapshot.desktop ] || fail ".ql_$type does not open in QLMain"
done
# Files the program itself writes (the demonstration data, made with its own vigilet factory and
# plug-ins) are of those types, as a desktop finds them (GNOME's way: through gio).
samples=$tmp/samples
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$prefix/Demofiles.zip" "$samples"
for type in vigilet template info tags changes; do
  sample=$(find "$samples" -name "*.ql_$type" -print -quit)
  [ -n "$sample" ] || fail "no .ql_$type file in the demonstration data"
  found=$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$sample")
  [ "$found" = "application/x-ql-$type" ] || fail "$sample is of the type '$found'"
done
grep -q "Temporary Files/" "$settings" || fail "TempPath not filled"

cp "$store" "$tmp/store.1"; cp "$settings" "$tmp/settings.1"
rm "$XDG_DATA_HOME/applications/my-quorrel.desktop"
qlmain || fail "second run"
cmp -s "$store" "$tmp/store.1" || fail "the second run changed the registry store"
cmp -s "$settings" "$tmp/settings.1" || fail "the second run changed settings.xml"
[ -f "$XDG_DATA_HOME/applications/my-quorrel.desktop" ] && fail "the second run registered the file types again"

"$prefix/QLSetup"
cmp -s "$store" "$tmp/store.1" || fail "the set-up changed the registry store on its second run"
cmp -s "$settings" "$tmp/settings.1" || fail "the set-up changed settings.xml on its second run"

rm "$settings"
if qlmain 2>"$tmp/err"; then fail "started without settings.xml"; fi
grep -qx "Can't start application. Please reinstall." "$tmp/err" || fail "no start-up failure message"
echo "install check passed"
