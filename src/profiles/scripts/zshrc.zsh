# Orvane shell integration for zsh: puts the user's ZDOTDIR back for good, reads the user's
# .zshrc, then adds the prompt marks after everything it set up.
if [[ -n ${__orvane_user_zdotdir+x} ]]; then
  export ZDOTDIR=$__orvane_user_zdotdir
else
  unset ZDOTDIR
fi
unset __orvane_user_zdotdir
if [[ -f ${ZDOTDIR:-$HOME}/.zshrc ]]; then
  builtin source ${ZDOTDIR:-$HOME}/.zshrc
fi
builtin source $__orvane_dir/zsh-integration.zsh
unset __orvane_dir
