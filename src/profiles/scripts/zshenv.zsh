# Orvane shell integration for zsh. ZDOTDIR points here so that zsh reads these files; each
# reads the user's own file of the same name from the user's folder, and .zshrc puts the user's
# ZDOTDIR back before adding the prompt marks, so they wrap whatever prompt the user set up.
typeset -g __orvane_dir=$ZDOTDIR
if [[ -n ${ORVANE_ZSH_ZDOTDIR+x} ]]; then
  export ZDOTDIR=$ORVANE_ZSH_ZDOTDIR
  unset ORVANE_ZSH_ZDOTDIR
else
  unset ZDOTDIR
fi
if [[ -f ${ZDOTDIR:-$HOME}/.zshenv ]]; then
  builtin source ${ZDOTDIR:-$HOME}/.zshenv
fi
# The user's .zshenv may itself choose a ZDOTDIR; that is the one to read the other files from.
if [[ -n ${ZDOTDIR+x} ]]; then
  typeset -g __orvane_user_zdotdir=$ZDOTDIR
fi
if [[ -o interactive ]]; then
  ZDOTDIR=$__orvane_dir
else
  unset __orvane_dir
fi
