# The completion function every VellacornCollector program shares; each program's file
# adds the table of its subcommands and options (_vellacorn_spec_<program>).
# Keys: commands; opts (before a subcommand) and opts:CMD; files and files:CMD (it takes
# file arguments); arg:OPTION (the option takes a value: "@file", choices, or "" for a
# free value).
_vellacorn_complete() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion || return
    else
        cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
        words=("${COMP_WORDS[@]}") cword=$COMP_CWORD
    fi
    local table=${1##*/}
    table=_vellacorn_spec_${table//-/_}
    local -n grammar=$table

    local command="" i word
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ $word == -* ]]; then
            [[ ${grammar[arg:$word]+set} ]] && i=$((i + 1))
        elif [[ -z $command && " ${grammar[commands]} " == *" $word "* ]]; then
            command=$word
        fi
    done
    local context=${command:+:$command}

    if [[ ${grammar[arg:$prev]+set} ]]; then
        case ${grammar[arg:$prev]} in
        @file) _vellacorn_files ;;
        "") ;;
        *) mapfile -t COMPREPLY < <(compgen -W "${grammar[arg:$prev]}" -- "$cur") ;;
        esac
        return
    fi
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${grammar[opts$context]}" -- "$cur")
    elif [[ -z $command && -n ${grammar[commands]} ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${grammar[commands]}" -- "$cur")
    elif [[ ${grammar[files$context]+set} ]]; then
        _vellacorn_files
    else
        mapfile -t COMPREPLY < <(compgen -W "${grammar[opts$context]}" -- "$cur")
    fi
}

_vellacorn_files() {
    if declare -F _filedir >/dev/null; then
        _filedir
    else
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}
