#!/usr/bin/env bash
# The command line's exports, in every format, write a target named in bytes that are not valid UTF-8
# under those very bytes (a second time in place of the first), leave nothing under another name, and
# refuse the open library's lock file as a target.
#
# usage: cli_export_names.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/out"
mkdir -m 0700 "$tmp/run"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/run"
export QT_QPA_PLATFORM=offscreen

fail()
{
    echo "FAIL: $*" >&2
    ls -ab "$tmp/out" >&2 || true
    exit 1
}

lib="$tmp/lib.mdb"
"$build/trovella_mklib" "$lib" >/dev/null
echo 'int a;' | "$build/trovella" add --library "$lib" --into 0 --name A >/dev/null

cd "$tmp/out"
expected=0
for name in $'bad\xff\xfe.trv' $'bad\xff\xfe.md' $'bad\xff\xfe.code-snippets' $'bad\xff\xfe'; do
    format=()
    [[ $name == *.* ]] || format=(--format folder)
    rounds=2
    [ ${#format[@]} -eq 0 ] || rounds=1 # a folder export takes no folder that is there
    for ((round = 0; round < rounds; round++)); do
        # A relative name, as a person types it.
        "$build/trovella" export --library "$lib" "${format[@]}" "$name" || fail "export to $(printf %q "$name")"
    done
    expected=$((expected + 1))
    if [ ${#format[@]} -eq 0 ]; then
        [ -f "$name" ] && [ -s "$name" ] || fail "no file $(printf %q "$name")"
    else
        [ -f "$name/A.txt" ] || fail "no folder $(printf %q "$name") with the item"
    fi
    [ "$(ls -A | wc -l)" -eq "$expected" ] || fail "other names beside $(printf %q "$name")"
done

if "$build/trovella" export --library "$lib" "$tmp/.lib.mdb.lock" 2>"$tmp/err"; then
    fail "the library's lock file was taken as a target"
fi
grep -q "lock file" "$tmp/err" || fail "no word of the lock file: $(cat "$tmp/err")"
echo "passed"
