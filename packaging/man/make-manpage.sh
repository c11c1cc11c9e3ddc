#!/usr/bin/env bash
# Writes one program's manual page from its own --help and --version (help2man), with
# the sections --help does not hold from man/NAME.h2m when there is one:
#   make-manpage.sh PROGRAM_FILE NAME OUTPUT.1.gz
# help2man keeps an "Exit status:" block of --help as a subsection; it becomes the page's
# EXIT STATUS section, where readers of manual pages look for it.
set -euo pipefail
program="$1" name="$2" output="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The program runs under its own name, so help2man names the page after it.
ln -s "$(realpath "$program")" "$work/$name"
QT_QPA_PLATFORM=offscreen help2man --no-info --section=1 --manual="User Commands" \
    --opt-include="$here/$name.h2m" --output="$work/page.1" "$work/$name"
sed -e 's/^\.SS "Exit status:"$/.SH "EXIT STATUS"/' "$work/page.1" >"$work/$name.1"
gzip -9 -n -c "$work/$name.1" >"$output.tmp"
mv "$output.tmp" "$output"
