# bash completion for jotctl                                    -*- shell-script -*-

_jotctl() {
    local cur prev words cword
    _init_completion 2>/dev/null || {
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    }

    local commands="init notes archive config sync table hash prepare-key encrypt-text decrypt-text
        encrypt-stream decrypt-stream"

    case $prev in
        --data | --from-archive | --file)
            COMPREPLY=($(compgen -f -- "$cur"))
            [[ $prev == --data ]] && COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        --hash)
            COMPREPLY=($(compgen -W "0 1 2 3 4" -- "$cur"))
            return
            ;;
        --cipher)
            COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7 8" -- "$cur"))
            return
            ;;
        --iomode)
            COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7" -- "$cur"))
            return
            ;;
        --category | --caption | --text | --user | --convert | --linebreak)
            return
            ;;
    esac

    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    local command=${words[1]} sub=${words[2]} options="" subs=""
    case $command in
        init) options="--data" ;;
        notes)
            subs="list show add append delete export search import"
            case $sub in
                list) options="--category --json --data" ;;
                show) options="--password-stdin --data" ;;
                add) options="--category --caption --data" ;;
                append) options="--category --data" ;;
                delete) options="--purge --password-stdin --data" ;;
                export) options="--category --password-stdin --data" ;;
                search) options="--case --whole-word --category --json --data" ;;
                import) options="--category --data" ;;
            esac
            ;;
        archive)
            subs="list extract write key"
            case $sub in
                list | extract) options="--password-stdin" ;;
                write) options="--protect --password-stdin --key-stdin" ;;
            esac
            ;;
        config)
            subs="repair"
            [[ $sub == repair ]] && options="--from-archive --key-stdin --password-stdin --data"
            ;;
        sync)
            subs="setup"
            options="--data"
            [[ $sub == setup ]] && options="--user --data"
            ;;
        table)
            subs="dump write text"
            options="--key-stdin --iomode --convert --linebreak"
            ;;
        hash) options="--hash --text --file" ;;
        encrypt-text | encrypt-stream) options="--key-stdin --cipher --hash" ;;
        decrypt-text | decrypt-stream) options="--key-stdin" ;;
    esac

    if ((cword == 2)) && [[ -n $subs && $cur != -* ]]; then
        COMPREPLY=($(compgen -W "$subs $options" -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
} &&
    complete -o filenames -F _jotctl jotctl
