# Orvane prompt marks (OSC 133) and current folder (OSC 7) for zsh.
if [[ -z ${__orvane_installed-} ]]; then
  typeset -g __orvane_installed=1

  # Percent-encodes a path for a file:// URL into REPLY.
  __orvane_url_path() {
    emulate -L zsh -o extended_glob -o no_multibyte
    local LC_ALL=C
    REPLY=${1//(#m)[^A-Za-z0-9\/._~-]/%${(l:2::0:)$(( [##16] #MATCH ))}}
  }

  # First prompt hook: the previous command's end with its exit code, and the folder. It also
  # keeps the prompt marking last, after hooks that rebuild the prompt.
  __orvane_precmd() {
    local code=$?
    __orvane_url_path $PWD
    builtin print -rn -- $'\e]133;D;'$code$'\a\e]7;file://'$HOST$REPLY$'\a'
    if [[ ${precmd_functions[-1]} != __orvane_mark_prompt ]]; then
      precmd_functions=(${precmd_functions:#__orvane_mark_prompt} __orvane_mark_prompt)
    fi
    return code
  }

  __orvane_mark_prompt() {
    if [[ $PS1 != *$'%{\e]133;B\a%}' ]]; then
      PS1=$'%{\e]133;A\a%}'$PS1$'%{\e]133;B\a%}'
    fi
  }

  __orvane_preexec() {
    builtin print -rn -- $'\e]133;C\a'
  }

  precmd_functions=(__orvane_precmd ${precmd_functions:#__orvane_precmd} __orvane_mark_prompt)
  preexec_functions=(${preexec_functions:#__orvane_preexec} __orvane_preexec)
fi
