#compdef velm
# zsh completion for velm; installed as _velm in a directory of $fpath.
#
# The operation comes first, its argument (if any) second, and the trailing
# options after that. The tables are those of the bash completion
# (velm.bash): a new operation or option goes into all three completions,
# which a unit test compares with the command's own tables.

# The sysfs the interface names and PCI addresses come from, and the velm
# whose -json document gives the panel names.
local sysfs=${_velm_sysfs:-/sys}
local velm_command=${_velm_command:-velm}

# The operations, and what each one's argument is: an interface, a feature,
# a PCI address or a file; "none" where nothing at all follows the operation.
local -a operations=(-a -d -f -p -o -morsk.cfg -sysinfo -support -json -check -metrics -udev -link -ipbatch -capture
  -replay -watch -identify -verify -V --version -h --help)
local -A operation_argument=(-d interface -f feature -p pci -o file -metrics file -udev interface -link directory
  -capture file -replay file -identify port -verify file -V none --version none -h none --help none)
# Trailing options that only one operation takes; operations that take no
# other.
local -A operation_options=(-link '-rename -vfs' -replay -compare -watch -json -verify -json)
local -A operation_only_own=(-replay 1)
# The trailing options, and the values of those that take some.
local -a trailing_options=(-config -legacy -sys_RXM_cfg -smbios_cfg -sort_slotname -diag -dmi_dump -root -novlan -F
  -vm -ML -naming_scheme)
local -A option_values=(-config file -sys_RXM_cfg file -smbios_cfg file -diag 'file file' -dmi_dump file
  -root file -ML level -naming_scheme scheme)
local -a features=(POE A_BYPASS L_BYPASS N/A NCSI 1PPS NCSI/1PPS A_BYPASS_I2C)

if (( CURRENT == 2 )); then
  compadd -- $operations
  return
fi

# What the word being completed is: the operation's argument, the value of
# a trailing option before it, or a trailing option.
local kind=option
local argument=${operation_argument[$words[2]]-}
integer first=3 i
if [[ -n $argument ]]; then
  if [[ $argument == none ]] || (( CURRENT == 3 )); then
    kind=$argument
  fi
  first=4
fi
if [[ $kind == option ]]; then
  local -a pending=()
  for (( i = first; i < CURRENT; i++ )); do
    if (( $#pending )); then
      shift pending
    else
      pending=(${=option_values[$words[i]]-})
    fi
  done
  (( $#pending )) && kind=$pending[1]
fi

local entry target
local -aU names
case $kind in
  option)
    if [[ -n ${operation_only_own[$words[2]]-} ]]; then
      compadd -- ${=operation_options[$words[2]]-}
    else
      compadd -- $trailing_options ${=operation_options[$words[2]]-}
    fi
    ;;
  interface|port)
    # Links (or directories) in class/net, not bonding_masters, a plain
    # file, nor the loopback.
    for entry in $sysfs/class/net/*(N); do
      [[ ${entry:t} != lo && ( -L $entry || -d $entry ) ]] && names+=(${entry:t})
    done
    # For a port also the panel names that velm -json gives (those without
    # a quote or backslash).
    if [[ $kind == port ]]; then
      local line
      for line in ${(f)"$($velm_command -json 2>/dev/null)"}; do
        [[ $line =~ '^ *"panel_name": "([^"\\]*)",$' ]] && names+=($match[1])
      done
    fi
    compadd -- $names
    ;;
  pci)
    # The PCI functions behind the interfaces, as -p takes them ("5e:00.3"):
    # domain 0 only, the one velm matches.
    for entry in $sysfs/class/net/*/device(N); do
      target=$(readlink -- $entry) || continue
      target=${target:t}
      [[ $target =~ '^0000:[0-9a-f]{2}:[0-9a-f]{2}\.[0-7]$' ]] && names+=(${target#0000:})
    done
    compadd -- $names
    ;;
  feature)
    # Letter case does not count: velm upper-cases feature words itself.
    compadd -M 'm:{a-z}={A-Z}' -- $features
    ;;
  level)
    compadd -- 0 1 2
    ;;
  scheme)
    compadd -- 1
    ;;
  file)
    _files
    ;;
  directory)
    _directories
    ;;
esac
