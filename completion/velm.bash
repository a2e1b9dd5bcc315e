# bash completion for velm                                 -*- shell-script -*-
#
# The operation comes first, its argument (if any) second, and the trailing
# options after that. Needs nothing beyond bash itself. The zsh and fish
# completions (velm.zsh, velm.fish) follow the same tables: a new operation
# or option goes into all three. The tables are the command's own
# (cli/operations.cpp, cli/trailing_options.cpp): a unit test compares them.

# The sysfs the interface names and PCI addresses come from, and the velm
# whose -json document gives the panel names.
: "${_velm_sysfs:=/sys}"
: "${_velm_command:=velm}"

# The operations, and what each one's argument is: an interface, a feature,
# a PCI address or a file; "none" where nothing at all follows the operation.
_velm_operations=(-a -d -f -p -o -morsk.cfg -sysinfo -support -json -check -metrics -udev -link -ipbatch -capture -replay
    -watch -identify -verify -V --version -h --help)
declare -gA _velm_operation_argument=([-d]=interface [-f]=feature [-p]=pci [-o]=file [-metrics]=file [-udev]=interface
    [-link]=directory [-capture]=file [-replay]=file [-identify]=port [-verify]=file [-V]=none [--version]=none [-h]=none
    [--help]=none)
# Trailing options that only one operation takes; operations that take no
# other.
declare -gA _velm_operation_options=([-link]="-rename -vfs" [-replay]=-compare [-watch]=-json [-verify]=-json)
declare -gA _velm_operation_only_own=([-replay]=1)
# The trailing options, and the values of those that take some.
_velm_options=(-config -legacy -sys_RXM_cfg -smbios_cfg -sort_slotname -diag -dmi_dump -root -novlan -F -vm -ML -naming_scheme)
declare -gA _velm_option_values=([-config]=file [-sys_RXM_cfg]=file [-smbios_cfg]=file [-diag]="file file"
    [-dmi_dump]=file [-root]=file [-ML]=level [-naming_scheme]=scheme)
_velm_features=(POE A_BYPASS L_BYPASS N/A NCSI 1PPS NCSI/1PPS A_BYPASS_I2C)

# COMPREPLY += the words of "$@" that begin with $cur. With -i, letter case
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

# The interfaces velm reports on: links (or directories) in class/net, not
# bonding_masters, a plain file, nor the loopback.
_velm_interfaces() {
    local entry
    for entry in "$_velm_sysfs"/class/net/*; do
        [[ ${entry##*/} != lo ]] && [[ -L $entry || -d $entry ]] && printf '%s\n' "${entry##*/}"
    done
}

# The panel names of this machine's ports, as velm -json gives them (those
# without a quote or backslash, which a word on the line cannot hold plainly).
_velm_panel_names() {
    "$_velm_command" -json 2>/dev/null | sed -n 's/^ *"panel_name": "\([^"\\]*\)",$/\1/p'
}

# The PCI functions behind the interfaces, as -p takes them ("5e:00.3"):
# domain 0 only, the one velm matches.
_velm_pci_addresses() {
    local entry target
    for entry in "$_velm_sysfs"/class/net/*/device; do
        target=$(readlink "$entry") || continue
        target=${target##*/}
        [[ $target =~ ^0000:[0-9a-f]{2}:[0-9a-f]{2}\.[0-7]$ ]] && printf '%s\n' "${target#0000:}"
    done | LC_ALL=C sort -u
}

# The entry of an associative array for a word, empty for none (an empty
# word is no key at all).
_velm_entry() {
    local -n table=$1
    [[ -z $2 ]] || printf '%s' "${table[$2]-}"
}

# Offers what a word of this kind can be.
_velm_offer() {
    local -a words=()
    case $1 in
    interface) mapfile -t words < <(_velm_interfaces) ;;
    port) mapfile -t words < <(_velm_interfaces; _velm_panel_names) ;;
    pci) mapfile -t words < <(_velm_pci_addresses) ;;
    feature)
        _velm_match -i "${_velm_features[@]}"
        return
        ;;
    level) words=(0 1 2) ;;
    scheme) words=(1) ;;
    file)
        compopt -o filenames 2>/dev/null || :
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    directory)
        compopt -o filenames 2>/dev/null || :
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
        ;;
    *) return ;;
    esac
    _velm_match "${words[@]}"
}

_velm() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()

    if ((COMP_CWORD == 1)); then
        _velm_match "${_velm_operations[@]}"
        return 0
    fi

    # The operation's own argument.
    local argument
    argument=$(_velm_entry _velm_operation_argument "${COMP_WORDS[1]}")
    local first=2
    if [[ -n $argument ]]; then
        if [[ $argument == none ]] || ((COMP_CWORD == 2)); then
            _velm_offer "$argument"
            return 0
        fi
        first=3
    fi

    # The trailing options before this word: is it the value of one of them?
    local i
    local -a pending=()
    for ((i = first; i < COMP_CWORD; i++)); do
        if ((${#pending[@]} > 0)); then
            pending=("${pending[@]:1}")
        else
            read -ra pending <<<"$(_velm_entry _velm_option_values "${COMP_WORDS[i]}")"
        fi
    done
    if ((${#pending[@]} > 0)); then
        _velm_offer "${pending[0]}"
    else
        local -a own
        read -ra own <<<"$(_velm_entry _velm_operation_options "${COMP_WORDS[1]}")"
        if [[ -n $(_velm_entry _velm_operation_only_own "${COMP_WORDS[1]}") ]]; then
            _velm_match "${own[@]}"
        else
            _velm_match "${_velm_options[@]}" "${own[@]}"
        fi
    fi
    return 0
}

complete -F _velm velm
