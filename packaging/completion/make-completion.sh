#!/usr/bin/env bash
# Writes the bash completion of one program from its own --help, so the completion knows
# exactly the subcommands and options the program documents:
#   make-completion.sh PROGRAM_FILE NAME OUTPUT
# It reads the usage lines ("Usage: NAME ...", "  or:  NAME ...": the first bare lowercase
# word is a subcommand, the options after it belong to it, other words are its arguments)
# and option lists ("  -h, --help  ...", "  --port <path>  ..."). An option's value is
# offered as choices when the help spells them (csv|json), as files when it names a file
# or path, and not at all otherwise; an option shown with its choices in one place and
# with a placeholder in another (--stat max|median|p10, --stat S) keeps its choices.
set -euo pipefail
program="$1" name="$2" output="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

help="$(QT_QPA_PLATFORM=offscreen "$program" --help)"

grammar="$(printf '%s\n' "$help" | awk -v name="$name" '
function kind(value,    n, w, i, words) {
    # Choices: the literal words of an alternation; a placeholder among them (N|best)
    # stands for a free value, so only the words are offered.
    if (value ~ /^[A-Za-z0-9]+(\|[A-Za-z0-9]+)+$/) {
        n = split(value, w, "|"); words = ""
        for (i = 1; i <= n; i++) if (w[i] ~ /^[a-z0-9]+$/) words = words (words == "" ? "" : " ") w[i]
        if (words != "") return words
    }
    if (tolower(value) ~ /file|path|dir|plan|survey|\./) return "@file"
    return ""
}
function add(list, word) { return index(" " list " ", " " word " ") ? list : (list == "" ? word : list " " word) }
function option(context, opt, value) {
    opts[context] = add(opts[context], opt)
    # The same option written "--stat S" elsewhere keeps the choices spelt out once.
    if (value != "" && !(opt in arg && arg[opt] != "" && kind(value) == "")) arg[opt] = kind(value)
}
{
    line = $0
    # Usage lines, and their continuations that start with the program name.
    if (sub(/^ *([Uu]sage|or): */, "", line) || line ~ ("^ +" name "( |$)")) {
        gsub(/\[/, " [ ", line); gsub(/\]/, " ] ", line)
        n = split(line, w, /[ \t]+/)
        start = 0
        for (i = 1; i <= n; i++) if (w[i] == name) { start = i; break }
        if (!start) next
        command = ""; before = ""; depth = 0
        for (i = start + 1; i <= n; i++) {
            if (w[i] == "[") depth++
            if (w[i] == "]") depth--
            if (w[i] == "" || w[i] == "|" || w[i] == "[" || w[i] == "]") continue
            if (w[i] ~ /^-/) {
                opt = w[i]; sub(/[=,].*$/, "", opt)
                value = ""
                if (i < n && w[i + 1] !~ /^-|^[][|]$/ && !(command == "" && w[i + 1] ~ /^[a-z]+$/)) value = w[++i]
                if (command == "") { option("", opt, value); before = add(before, opt) }
                else option(command, opt, value)
            } else if (depth > 0) {
                continue # a placeholder such as [options]
            } else if (command == "" && w[i] ~ /^[a-z][a-z-]*$/) {
                command = w[i]; commands = add(commands, command)
                m = split(before, b, " ")
                for (j = 1; j <= m; j++) opts[command] = add(opts[command], b[j])
            } else if (command != "") {
                files[command] = 1
            } else {
                files[""] = 1
            }
        }
        next
    }
    # Option lists: the part before the first double space of an indented "-x" line.
    if (line ~ /^ +-/) {
        sub(/^ +/, "", line); sub(/  .*$/, "", line)
        n = split(line, w, /[ ,=]+/)
        for (i = 1; i <= n; i++) {
            if (w[i] !~ /^-/) continue
            value = (i < n && w[i + 1] !~ /^-/) ? w[i + 1] : ""
            gsub(/[<>]/, "", value)
            option("", w[i], value)
        }
    }
}
END {
    opts[""] = add(add(opts[""], "--help"), "--version")
    printf "    [commands]=\"%s\"\n", commands
    for (c in opts) printf "    [opts%s]=\"%s\"\n", (c == "" ? "" : ":" c), opts[c]
    for (c in files) printf "    [files%s]=1\n", (c == "" ? "" : ":" c)
    for (o in arg) printf "    [arg:%s]=\"%s\"\n", o, arg[o]
}' | LC_ALL=C sort)"

{
    echo "# bash completion for $name, generated from its --help by make-completion.sh."
    cat "$here/vellacorn-complete.bash"
    echo
    echo "declare -gA _vellacorn_spec_${name//-/_}=("
    printf '%s\n' "$grammar"
    echo ")"
    echo "complete -F _vellacorn_complete $name"
} >"$output.tmp"
mv "$output.tmp" "$output"
