# Orvane prompt marks (OSC 133) and current folder (OSC 7) for fish, run through --init-command
# after the user's own configuration.
if status is-interactive; and not set -q __orvane_installed
    set -g __orvane_installed 1

    function __orvane_preexec --on-event fish_preexec
        printf '\e]133;C\a'
    end

    function __orvane_postexec --on-event fish_postexec
        printf '\e]133;D;%s\a' $status
    end

    # The user's prompt keeps deciding what the prompt looks like; the marks surround it.
    if functions -q fish_prompt
        functions --copy fish_prompt __orvane_user_prompt
    else
        function __orvane_user_prompt
            printf '> '
        end
    end

    function __orvane_return
        return $argv[1]
    end

    function fish_prompt
        set -l code $status
        printf '\e]7;file://%s%s\a\e]133;A\a' $hostname (string escape --style=url -- $PWD)
        __orvane_return $code
        __orvane_user_prompt
        printf '\e]133;B\a'
    end
end
