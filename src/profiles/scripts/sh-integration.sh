# Orvane shell integration for POSIX sh, read through ENV. The user's own ENV file runs first;
# then the prompt gets the marks (OSC 133 D with the exit code, A and B) and the current folder
# (OSC 9;9). sh has no hook between reading a command and running it, so there is no C mark.
if [ -n "${ORVANE_SH_ENV+x}" ]; then
  ENV=$ORVANE_SH_ENV
  unset ORVANE_SH_ENV
else
  unset ENV
fi
if [ -n "${ENV-}" ] && [ -r "$ENV" ]; then . "$ENV"; fi

case $- in
  *i*)
    if [ -z "${__orvane_installed-}" ]; then
      __orvane_installed=1
      __orvane_e=$(printf '\033')
      __orvane_b=$(printf '\007')
      __orvane_o=
      __orvane_c=
      if [ -n "${BASH_VERSION-}" ]; then
        __orvane_o='\['
        __orvane_c='\]'
        PS0="${PS0-}${__orvane_e}]133;C${__orvane_b}"
      fi
      PS1="${__orvane_o}${__orvane_e}]133;D;"'$?'"${__orvane_b}${__orvane_e}]9;9;\""'$PWD'"\"${__orvane_b}${__orvane_e}]133;A${__orvane_b}${__orvane_c}${PS1-\$ }${__orvane_o}${__orvane_e}]133;B${__orvane_b}${__orvane_c}"
      unset __orvane_e __orvane_b __orvane_o __orvane_c
    fi
    ;;
esac
