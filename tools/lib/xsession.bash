# A private X display for running the program where there is no desktop:
# Xvfb, the xfwm4 window manager (it draws exactly the title-bar buttons a
# window asks for) on a D-Bus session bus of its own, and helpers to find,
# photograph and close a window. Sourced by bash scripts; xsession_stop ends,
# by pid, everything xsession_start started.

xsession_pids=() # in the order they were started

# Starts a display with a screen of $1 pixels (e.g. 480x320) and exports DISPLAY.
xsession_start() {
    local displayfile bus pid
    displayfile=$(mktemp /tmp/velloran-xsession.XXXXXX)
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3> "$displayfile" > /dev/null 2>&1 &
    xsession_pids+=($!)
    for _ in $(seq 300); do [ -s "$displayfile" ] && break; sleep 0.1; done
    DISPLAY=:$(cat "$displayfile")
    rm -f "$displayfile"
    [ "$DISPLAY" != : ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY
    { read -r bus; read -r pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    xsession_pids+=("$pid")
    DBUS_SESSION_BUS_ADDRESS=$bus NO_AT_BRIDGE=1 xfwm4 --compositor=off > /dev/null 2>&1 &
    xsession_pids+=($!)
    # The window manager has taken the screen once it names itself on the root
    # window: a second or two, more on a busy machine.
    for _ in $(seq 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "the window manager did not start" >&2
    return 1
}

# Stops the window manager, its bus and the display.
xsession_stop() {
    local i pid
    for ((i = ${#xsession_pids[@]} - 1; i >= 0; i--)); do
        pid=${xsession_pids[i]}
        kill "$pid" 2> /dev/null || true
        wait "$pid" 2> /dev/null || true # the bus is no child of ours: nothing to wait for
    done
    xsession_pids=()
}

# Prints the id of the visible window titled exactly $1 once there is one;
# fails after $2 seconds.
xsession_window() {
    local window
    for _ in $(seq $(($2 * 5))); do
        window=$(xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | sed -n 1p)
        [ -n "$window" ] && { echo "$window"; return 0; }
        sleep 0.2
    done
    return 1
}

# The position of window $1's inside on the screen: "x y".
xsession_origin() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} END{print x, y}'
}

# Saves window $1 with its frame, as the screen shows it, to $2.
xsession_shoot() {
    local x y w h left right top bottom
    read -r x y < <(xsession_origin "$1")
    read -r w h < <(xwininfo -id "$1" | awk '/Width:/{w=$NF} /Height:/{h=$NF} END{print w, h}')
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    import -window root -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" +repage "$2"
}

# Saves the part $4x$5 at $2,$3 of window $1's inside, as the screen shows it, to $6.
xsession_grab() {
    local x y
    read -r x y < <(xsession_origin "$1")
    import -window root -crop "$4x$5+$((x + $2))+$((y + $3))" +repage "$6"
}

# Clicks at $2,$3 inside window $1.
xsession_click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# Closes window $1 as a user does, with the window manager's Alt+F4.
xsession_close() {
    xdotool windowactivate --sync "$1" key --clearmodifiers alt+F4
}
