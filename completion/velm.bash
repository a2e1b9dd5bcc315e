# bash completion for velm                                 -*- shell-script -*-
#
# The operation comes first, its argument (if any) second, and the trailing
# options after that. Needs nothing beyond bash itself.

# Where the interface names for -d come from.
: "${_velm_net_dir:=/sys/class/net}"

_velm_operations=(-a -d -f -p -o -morsk.cfg -sysinfo -support -json -check -V)
_velm_options=(-config -legacy -sys_RXM_cfg -smbios_cfg -sort_slotname -diag -novlan -F -vm -ML)
_velm_features=(POE A_BYPASS L_BYPASS N/A NCSI 1PPS NCSI/1PPS A_BYPASS_I2C)

# COMPREPLY = the words of "$@" that begin with $cur. With -i, letter case
# does not count (velm upper-cases feature words itself).
_velm_match() {
    local fold=0 word
    if [[ $1 == -i ]]; then
        fold=1
        shift
    fi
    for word in "$@"; do
        if ((fold)); then
            [[ ${word^^} == "${cur^^}"* ]] && COMPREPLY+=("$word")
        else
            [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
        fi
    done
}

_velm_files() {
    compopt -o filenames 2>/dev/null || :
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

_velm_interfaces() {
    local entry names=()
    # Interfaces are links (or directories); bonding_masters is a plain file.
    for entry in "$_velm_net_dir"/*; do
        [[ -L $entry || -d $entry ]] && names+=("${entry##*/}")
    done
    _velm_match "${names[@]}"
}

_velm() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local before=${COMP_WORDS[COMP_CWORD - 2]:-}
    COMPREPLY=()

    if ((COMP_CWORD == 1)); then
        _velm_match "${_velm_operations[@]}"
        return 0
    fi

    # The operation's own argument.
    if ((COMP_CWORD == 2)); then
        case $prev in
        -d)
            _velm_interfaces
            return 0
            ;;
        -f)
            _velm_match -i "${_velm_features[@]}"
            return 0
            ;;
        -p) return 0 ;; # a PCI location: nothing to offer
        -o)
            _velm_files
            return 0
            ;;
        -V) return 0 ;; # takes no options
        esac
    fi

    # The values of the trailing options.
    case $prev in
    -config | -sys_RXM_cfg | -smbios_cfg | -diag)
        _velm_files
        return 0
        ;;
    -ML)
        _velm_match 0 1 2
        return 0
        ;;
    esac
    if [[ $before == -diag ]]; then
        _velm_files
        return 0
    fi

    _velm_match "${_velm_options[@]}"
    return 0
}

complete -F _velm velm
