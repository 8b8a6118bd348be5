# build/demo, the demo's installation of the program: the program file, its
# QUARVEN_PRINT.Ini (COM1 at 9600 bits/s, the printer the file printer.out
# there) and, while remote-line runs, the link COM1 to the simulated line.
# Sourced by tools/demo, tools/demo-tour and tools/screenshots from the
# repository's top folder.

source tools/lib/release-build.bash
demo_build=$release_build
demo_folder=$PWD/build/demo

# Builds the program and remote-line in build/release, as the package has them.
demo_build_programs() {
    configure_release_build
    cmake --build "$demo_build" --target quarven_print remote_line
}

# demo_lay_out [PRINTDEVICE [PRINTFORMAT]]: the printer is the file printer.out
# unless named, each job printed byte for byte unless PRINTFORMAT is pdf.
demo_lay_out() {
    mkdir -p "$demo_folder"
    cp "$demo_build/bin/QUARVEN_PRINT.EXE" "$demo_folder/"
    cat > "$demo_folder/QUARVEN_PRINT.Ini" <<INI
[QUARVEN]
COMPORTNO=1
BAUD=9600
PRINTDEVICE=${1:-printer.out}
PRINTFORMAT=${2:-raw}
INI
}

# The folder `tools/demo --pdf` prints each job into, as a PDF.
demo_jobs=$demo_folder/jobs

# Starts remote-line on COM1 with the options given and sets demo_line_pid;
# fails when the line is not set up within 5 s.
demo_start_line() {
    "$demo_build/bin/remote-line" --port 1 --baud 9600 "$@" "$demo_folder" &
    demo_line_pid=$!
    for _ in $(seq 50); do
        [ -L "$demo_folder/COM1" ] && return 0
        kill -0 "$demo_line_pid" 2> /dev/null || break
        sleep 0.1
    done
    return 1
}
