#!/usr/bin/env zsh
# Completes each command line read from standard input as a user's Tab
# would: typed into an interactive zsh on a pseudo-terminal, with the zsh
# completion installed in $fpath and compinit loaded. Prints, for each
# line, the matches that were offered, one per line, and then a line "--";
# an error message that the shell printed meanwhile counts as a match, so
# that it shows up in the comparison.
#     zsh completion_zsh.zsh COMPLETION_FILE SYSFS
emulate -R zsh
zmodload zsh/zpty || exit 1
completion=$1 sysfs=$2
scratch=$(mktemp -d) || exit 1
trap 'zpty -d velm_shell 2>/dev/null; rm -rf -- $scratch' EXIT
cp -- $completion $scratch/_velm || exit 1
matches=$scratch/matches

# In the shell under test: every match that compadd adds is appended to the
# matches file (compadd -O does the matching without adding), and a marker
# is printed when a completion is over.
cat >$scratch/setup.zsh <<EOF
fpath=(${(q)scratch} \$fpath)
typeset -g _velm_sysfs=${(q)sysfs}
autoload -Uz compinit && compinit -u -D
unsetopt auto_list auto_menu list_beep beep
compadd() {
  local -a __velm_flags=("\${@[1,\${@[(i)--]}]}")
  # Calls that only ask which words match go straight through.
  if (( \${__velm_flags[(I)-[OAD]]} )); then
    builtin compadd "\$@"
    return
  fi
  local -a __velm_found
  builtin compadd -O __velm_found "\$@"
  (( \$#__velm_found )) && print -rl -- \$__velm_found >>${(q)matches}
  builtin compadd "\$@"
}
# compinit empties comppostfuncs after each completion: the marker puts
# itself back.
__velm_done() {
  print -n '<velm-completed>'
  comppostfuncs+=(__velm_done)
}
comppostfuncs=(__velm_done)
print '<velm-ready>'
EOF

# Reads what the shell prints until the marker shows up, for at most ten
# seconds; the lines that look like an error message are printed.
integer deadline
await() {
  local chunk text=
  deadline=$(( SECONDS + 10 ))
  while [[ $text != *$1* ]]; do
    if zpty -rt velm_shell chunk; then
      text+=$chunk
    elif (( SECONDS > deadline )); then
      print -r -- "no '$1' from zsh within 10 seconds"
      return 1
    else
      sleep 0.01
    fi
  done
  print -rl -- ${(M)${(f)text}:#*(_velm|error|not found|bad )*}
}

zpty -b velm_shell zsh -f -i || exit 1
zpty -w velm_shell ". ${(q)scratch}/setup.zsh"
await '<velm-ready>' >/dev/null || exit 1
while IFS= read -r line; do
  : >|$matches
  zpty -w -n velm_shell "$line"$'\t'
  errors=$(await '<velm-completed>')
  status_read=$?
  {
    [[ -n $errors ]] && print -r -- $errors
    sed 's:/$::' $matches
  } | LC_ALL=C sort -u
  print -- --
  (( status_read == 0 )) || exit 1
  # Empty the line for the next one.
  zpty -w -n velm_shell $'\C-e\C-u'
done
