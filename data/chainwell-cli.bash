# bash completion for chainwell-cli: the commands, the options of each command, and
# file names with the extension each command reads (.mdl for solve and export, .ecta for
# query, both for sweep, transient and absorb), directories included; after an option that takes a
# value, nothing (a range, times, a state, a bound, a define, a precision, a column name),
# the formats of export --format, the engines of solve --engine, any file for -o, or the pictures --plot writes. Installed as
# share/bash-completion/completions/chainwell-cli.

_chainwell_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local command="" i
    # The command is the first word after the program that is not an option.
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} != -* ]]; then
            command=${COMP_WORDS[i]}
            break
        fi
    done

    local options="" extension=""
    case $command in
    "")
        options="-h --help --version"
        if [[ $cur != -* ]]; then
            COMPREPLY=($(compgen -W "solve query sweep transient absorb export selftest" -- "$cur"))
            return 0
        fi
        ;;
    solve)
        options="-h --help -v --verbose --from --engine --precision --double -D"
        extension=mdl
        ;;
    query)
        options="-h --help -D --csv --gnuplot --precision --plot --x --y --logx --logy"
        extension=ecta
        ;;
    sweep)
        options="-h --help --vary -D --csv --gnuplot --precision --double -v --verbose --plot --x --y --logx --logy"
        extension="mdl ecta"
        ;;
    transient)
        options="-h --help --from --times --bound -D --csv --gnuplot --precision --double -v --verbose --plot --x --y --logx --logy"
        extension="mdl ecta"
        ;;
    absorb)
        options="-h --help --from -D --csv --gnuplot --precision --double -v --verbose --plot --x --y --logx --logy"
        extension="mdl ecta"
        ;;
    export)
        options="-h --help --format -o --output -D --double"
        extension=mdl
        ;;
    selftest)
        options="-h --help"
        ;;
    *)
        COMPREPLY=()
        return 0
        ;;
    esac

    case ${COMP_WORDS[COMP_CWORD - 1]} in
    --vary | -D | --precision | --x | --y | --from | --times | --bound)
        COMPREPLY=()
        return 0
        ;;
    --plot)
        extension="png svg"
        ;;
    --format)
        COMPREPLY=($(compgen -W "mtx-market states" -- "$cur"))
        return 0
        ;;
    --engine)
        COMPREPLY=($(compgen -W "sequential petsc" -- "$cur"))
        return 0
        ;;
    -o | --output)
        COMPREPLY=($(compgen -f -- "$cur"))
        return 0
        ;;
    esac

    if [[ $cur == -* || -z $extension ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return 0
    fi
    local IFS=$'\n' ext
    COMPREPLY=($(compgen -d -- "$cur"))
    for ext in ${extension// /$'\n'}; do
        COMPREPLY+=($(compgen -f -X "!*.$ext" -- "$cur"))
    done
    return 0
}

complete -o filenames -F _chainwell_cli chainwell-cli
