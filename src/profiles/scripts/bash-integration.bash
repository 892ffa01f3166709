# Orvane shell integration for bash, read through --rcfile in place of ~/.bashrc. The user's own
# file runs first; then the prompt marks (OSC 133) and the current folder (OSC 7) are added
# around whatever prompt it set up.
if [ -r ~/.bashrc ]; then . ~/.bashrc; fi

if [[ $- == *i* && -z ${__orvane_installed-} ]]; then
  __orvane_installed=1

  # Percent-encodes a path for a file:// URL into __orvane_url.
  __orvane_url_path() {
    local LC_ALL=C path=$1 out= c i
    if [[ $path != *[!A-Za-z0-9/._~-]* ]]; then
      __orvane_url=$path
      return
    fi
    for (( i = 0; i < ${#path}; i++ )); do
      c=${path:i:1}
      case $c in
        [A-Za-z0-9/._~-]) out+=$c ;;
        *) printf -v c '%%%02X' "'$c"; out+=$c ;;
      esac
    done
    __orvane_url=$out
  }

  # First prompt hook: the previous command's end with its exit code, and the folder.
  __orvane_precmd() {
    local code=$?
    __orvane_url_path "$PWD"
    printf '\e]133;D;%s\a\e]7;file://%s%s\a' "$code" "${HOSTNAME-}" "$__orvane_url"
    return $code
  }

  # Last prompt hook: the marks around the prompt (after anything that rebuilt it) and before
  # each command.
  __orvane_mark_prompt() {
    local code=$?
    if [[ $PS1 != *'\[\e]133;B\a\]' ]]; then PS1='\[\e]133;A\a\]'$PS1'\[\e]133;B\a\]'; fi
    if [[ ${PS0-} != *'\e]133;C\a' ]]; then PS0=${PS0-}'\e]133;C\a'; fi
    return $code
  }

  if (( BASH_VERSINFO[0] > 5 || (BASH_VERSINFO[0] == 5 && BASH_VERSINFO[1] >= 1) )); then
    PROMPT_COMMAND=(__orvane_precmd "${PROMPT_COMMAND[@]}" __orvane_mark_prompt)
  else
    __orvane_nl=$'\n'
    PROMPT_COMMAND="__orvane_precmd${__orvane_nl}${PROMPT_COMMAND:+$PROMPT_COMMAND$__orvane_nl}__orvane_mark_prompt"
    unset __orvane_nl
  fi
fi
