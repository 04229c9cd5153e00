# A virtual X server of a scenario's own. Xvfb picks a display number that no other server holds
# (-displayfd): it takes the lock file of each number atomically, so servers started side by side by
# other scenarios or other people never meet, and it names the number only once it takes connections.
# Source this file; it sets no shell options.

# e2e_xserver_start [WIDTHxHEIGHTxDEPTH]: starts the server, exports DISPLAY, sets E2E_XVFB_PID.
e2e_xserver_start()
{
    local screen=${1:-1280x800x24} number= deadline
    E2E_XVFB_DIR=$(mktemp -d "${TMPDIR:-/tmp}/trovella-xvfb.XXXXXX")
    : >"$E2E_XVFB_DIR/display" # there before the server's shell opens it
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset \
        3>"$E2E_XVFB_DIR/display" >"$E2E_XVFB_DIR/log" 2>&1 &
    E2E_XVFB_PID=$!
    # A last-resort guard only: the server names its display as soon as it is up.
    deadline=$((SECONDS + ${E2E_TIMEOUT:-120}))
    # read succeeds only on a whole line: the number with its line break.
    until read -r number <"$E2E_XVFB_DIR/display" 2>/dev/null && [ -n "$number" ]; do
        if ! kill -0 "$E2E_XVFB_PID" 2>/dev/null || [ $SECONDS -ge "$deadline" ]; then
            echo "Xvfb did not start:" >&2
            cat "$E2E_XVFB_DIR/log" >&2
            e2e_xserver_stop
            return 1
        fi
        sleep 0.1
    done
    export DISPLAY=":$number"
}

e2e_xserver_stop()
{
    if [ -n "${E2E_XVFB_PID:-}" ]; then
        kill "$E2E_XVFB_PID" 2>/dev/null || true
        wait "$E2E_XVFB_PID" 2>/dev/null || true
        E2E_XVFB_PID=
    fi
    [ -n "${E2E_XVFB_DIR:-}" ] && rm -rf "$E2E_XVFB_DIR"
    E2E_XVFB_DIR=
}
