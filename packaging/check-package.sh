#!/usr/bin/env bash
# Checks a built Debian package the way a user meets it: its control data and file list,
# then, unpacked into a temporary root, every program's --version and --help, manual page
# and bash completion, the desktop entry and the icon.
#   check-package.sh PACKAGE.deb PROGRAMS.txt
# PROGRAMS.txt names the programs that must be installed, one a line (the build writes it
# to packaging/programs.txt). Prints one line per check and ends with
# "package: N passed, N failed"; the exit status is 1 when a check failed.
set -uo pipefail
deb="$1" programs_file="$2"
mapfile -t programs < <(grep -v '^$' "$programs_file")
passed=0 failed=0
root="$(mktemp -d)"
log="$(mktemp)"
trap 'rm -rf "$root" "$log"' EXIT

check() { # description, command...
    local what="$1"; shift
    if "$@" >"$log" 2>&1; then
        passed=$((passed + 1)); echo "ok: $what"
    else
        failed=$((failed + 1)); echo "FAILED: $what"; sed 's/^/    /' "$log" | tail -20
    fi
}

control() { dpkg-deb -f "$deb" "$1"; }
has_depends() { # package names the Depends field must name
    local depends; depends="$(control Depends)"; echo "Depends: $depends"
    local names; names="$(sed 's/([^)]*)//g; s/[|,]/\n/g' <<<"$depends" | awk '{print $1}')"
    for p in "$@"; do grep -qxF "$p" <<<"$names" || { echo "missing $p"; return 1; }; done
}
has_files() { # paths the package must hold
    local list; list="$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')"
    for f in "$@"; do grep -qxF "$f" <<<"$list" || { echo "missing $f"; return 1; }; done
}
runs() { # program, option: exits 0 with output, without a display
    local out
    out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$1" "$2")" || return 1
    echo "$out"
    case "$2" in
    --version) grep -q " $(control Version | sed 's/-.*//')\$" <<<"$(head -1 <<<"$out")" ;;
    --help) grep -q "^Usage: $1" <<<"$out" ;;
    esac
}
manual() { # program: the page renders, with the sections a reader looks for
    local text
    text="$(MANWIDTH=80 man -l "$root/usr/share/man/man1/$1.1.gz" 2>&1)" || return 1
    for section in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
        grep -q "^$section" <<<"$text" || { echo "no $section in:"; echo "$text"; return 1; }
    done
    # One EXIT STATUS section, ending with the last status of --help's table and nothing
    # glued onto it.
    local exits
    exits="$(awk '/^EXIT STATUS/ { n++; on = 1; next } /^[A-Z]/ { on = 0 } on' <<<"$text")"
    [ "$(grep -c '^EXIT STATUS' <<<"$text")" -eq 1 ] || { echo "EXIT STATUS sections:"; echo "$text"; return 1; }
    tr -s ' \n' ' ' <<<"$exits" | grep -q 'no board answered on it $' ||
        { echo "EXIT STATUS does not end with status 4:"; echo "$exits"; return 1; }
}
completes() { # program, words typed..., expected candidate
    local program="$1" expected="${*: -1}" words=("${@:1:$#-1}")
    bash -c '
        [ -f /usr/share/bash-completion/bash_completion ] && . /usr/share/bash-completion/bash_completion
        . "$1"; shift
        expected="$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
        _vellacorn_complete "${COMP_WORDS[0]}"
        printf "%s\n" "${COMPREPLY[@]}"
        printf "%s\n" "${COMPREPLY[@]}" | grep -qxF -- "$expected"
    ' _ "$root/usr/share/bash-completion/completions/$program" "$expected" "${words[@]}"
}

echo "=== package $(basename "$deb")"
check "control: package name" test "$(control Package)" = vellacorn-collector
check "control: runtime dependencies from the linked libraries" has_depends libc6 libstdc++6 libqt6core6
[[ " ${programs[*]} " == *" vellacorn-collector "* ]] &&
    check "control: the collector's libraries" has_depends libqt6widgets6 libqt6gui6
expected=()
for p in "${programs[@]}"; do
    expected+=("/usr/bin/$p" "/usr/share/man/man1/$p.1.gz" "/usr/share/bash-completion/completions/$p")
done
if [[ " ${programs[*]} " == *" vellacorn-collector "* ]]; then
    expected+=(/usr/share/applications/vellacorn-collector.desktop
        /usr/share/icons/hicolor/48x48/apps/vellacorn-collector.png
        /usr/share/vellacorn-collector/sample/office.mpj
        /usr/share/vellacorn-collector/sample/office.mpj.scale
        /usr/share/vellacorn-collector/sample/office.mpj.area)
fi
expected+=(/usr/share/doc/vellacorn-collector/examples/70-vellacorn-serial.rules)
check "contents: programs, manual pages, completions, desktop entry, icon, sample, examples" \
    has_files "${expected[@]}"
check "unpacks" dpkg -x "$deb" "$root"

for p in "${programs[@]}"; do
    check "$p --version" runs "$p" --version
    check "$p --help" runs "$p" --help
    check "$p manual page" manual "$p"
    check "$p completes its options" completes "$p" --v --version
done
# Subcommands and option values, where the programs have them.
[ -x "$root/usr/bin/vellacorn-rsv" ] && check "vellacorn-rsv completes a subcommand and a value" \
    bash -c "$(declare -f completes); root='$root'; completes vellacorn-rsv vellacorn-rsv d dump &&
             completes vellacorn-rsv vellacorn-rsv dump x.rsv --format j json"
[ -x "$root/usr/bin/vellacorn-board" ] && check "vellacorn-board completes a subcommand's options" \
    bash -c "$(declare -f completes); root='$root'; completes vellacorn-board vellacorn-board simulate --pa --paced"
[ -x "$root/usr/bin/vellacorn-coverage" ] && check "vellacorn-coverage completes --stat and --channel values" \
    bash -c "$(declare -f completes); root='$root'; completes vellacorn-coverage vellacorn-coverage map x.rsv --stat m median &&
             completes vellacorn-coverage vellacorn-coverage view x.rsv --channel b best"
if [ -f "$root/usr/share/applications/vellacorn-collector.desktop" ] && command -v desktop-file-validate >/dev/null; then
    check "desktop entry validates" desktop-file-validate "$root/usr/share/applications/vellacorn-collector.desktop"
fi

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
