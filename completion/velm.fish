# fish completion for velm
#
# The operation comes first, its argument (if any) second, and the trailing
# options after that. The tables are those of the bash completion
# (velm.bash): a new operation or option goes into all three completions,
# which a unit test compares with the command's own tables.

# The operations, and what each one's argument is: an interface, a feature,
# a PCI address or a file; "none" where nothing at all follows the operation.
set -g __velm_operations -a -d -f -p -o -morsk.cfg -sysinfo -support -json -check -metrics -udev -link -ipbatch -capture \
    -replay -watch -identify -verify -V --version -h --help
set -g __velm_operation_argument -d interface -f feature -p pci -o file -metrics file -udev interface -link directory \
    -capture file -replay file -identify port -verify file -V none --version none -h none --help none
# Trailing options that only one operation takes; operations that take no
# other.
set -g __velm_operation_options -link '-rename -vfs' -replay -compare -watch -json -verify -json
set -g __velm_operation_only_own -replay 1
# The trailing options, and the values of those that take some.
set -g __velm_options -config -legacy -sys_RXM_cfg -smbios_cfg -sort_slotname -diag -dmi_dump -root -novlan -F -vm -ML \
    -naming_scheme
set -g __velm_option_values -config file -sys_RXM_cfg file -smbios_cfg file -diag 'file file' -dmi_dump file \
    -root file -ML level -naming_scheme scheme
set -g __velm_features POE A_BYPASS L_BYPASS N/A NCSI 1PPS NCSI/1PPS A_BYPASS_I2C

# The value for a key in a list of key-value pairs, nothing for none.
function __velm_lookup --argument-names key
    set -l pairs $argv[2..-1]
    for i in (seq 1 2 (count $pairs))
        if test "$pairs[$i]" = "$key"
            echo $pairs[(math $i + 1)]
            return
        end
    end
end

# What the word being completed is: the operation, its argument, the value
# of a trailing option before it, or a trailing option.
function __velm_word_kind
    set -l words (commandline -opc)
    set -l current (count $words)
    if test $current -eq 1
        echo operation
        return
    end
    set -l first 3
    set -l argument (__velm_lookup $words[2] $__velm_operation_argument)
    if test -n "$argument"
        if test "$argument" = none; or test $current -eq 2
            echo $argument
            return
        end
        set first 4
    end
    set -l pending
    for i in (seq $first $current)
        if set -q pending[1]
            set -e pending[1]
        else
            set pending (string split ' ' -- (__velm_lookup $words[$i] $__velm_option_values))
        end
    end
    if set -q pending[1]
        echo $pending[1]
    else
        echo option
    end
end

function __velm_complete
    # The sysfs the interface names and PCI addresses come from.
    set -l sysfs /sys
    set -q _velm_sysfs; and set sysfs $_velm_sysfs
    switch (__velm_word_kind)
        case operation
            printf '%s\n' $__velm_operations
        case option
            set -l words (commandline -opc)
            test -n "$(__velm_lookup $words[2] $__velm_operation_only_own)"
            or printf '%s\n' $__velm_options
            string split ' ' -- (__velm_lookup $words[2] $__velm_operation_options)
        case interface port
            # Links (or directories) in class/net, not bonding_masters, a
            # plain file, nor the loopback.
            for entry in $sysfs/class/net/*
                set -l name (path basename -- $entry)
                if test "$name" != lo; and begin; test -L $entry; or test -d $entry; end
                    echo $name
                end
            end
            # For a port also the panel names that velm -json gives (those
            # without a quote or backslash).
            if test (__velm_word_kind) = port
                set -l velm velm
                set -q _velm_command; and set velm $_velm_command
                $velm -json 2>/dev/null | string replace -rf '^ *"panel_name": "([^"\\\\]*)",$' '$1'
            end
        case pci
            # The PCI functions behind the interfaces, as -p takes them
            # ("5e:00.3"): domain 0 only, the one velm matches.
            for entry in $sysfs/class/net/*/device
                set -l target (path basename -- (readlink -- $entry))
                or continue
                string match -qr '^0000:[0-9a-f]{2}:[0-9a-f]{2}\.[0-7]$' -- $target
                and string replace 0000: '' -- $target
            end | sort -u
        case feature
            # fish matches letter case loosely by itself.
            printf '%s\n' $__velm_features
        case level
            printf '%s\n' 0 1 2
        case scheme
            printf '%s\n' 1
        case file
            __fish_complete_path (commandline -ct)
        case directory
            __fish_complete_directories (commandline -ct)
    end
end

complete -c velm -f -a '(__velm_complete)'
