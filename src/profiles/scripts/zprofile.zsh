# Orvane shell integration for zsh: the user's .zprofile, read with the user's ZDOTDIR.
if [[ -n ${__orvane_user_zdotdir+x} ]]; then ZDOTDIR=$__orvane_user_zdotdir; else unset ZDOTDIR; fi
if [[ -f ${ZDOTDIR:-$HOME}/.zprofile ]]; then
  builtin source ${ZDOTDIR:-$HOME}/.zprofile
fi
ZDOTDIR=$__orvane_dir
