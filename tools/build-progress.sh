#!/bin/sh
# Reads a CMake build's output: its progress lines become one line that rewrites itself on a terminal (and
# are dropped elsewhere); make's directory notes go; warnings, errors and everything else pass through.
if [ -t 1 ]; then tty=1; else tty=0; fi
exec awk -v tty="$tty" '
/^\[ *[0-9]+%\] / {
    line = $0
    gsub(/\033\[[0-9;]*m/, "", line)  # colours would outlive a cut line
    if (tty) { printf "\r\033[K%s", substr(line, 1, 78); shown = 1; fflush() }
    next
}
/^g?make\[[0-9]+\]: (Entering|Leaving) directory/ { next }
/^(Scanning dependencies of target|Consolidate compiler generated dependencies of target) / { next }
{
    if (shown) { printf "\r\033[K"; shown = 0 }
    print
    fflush()
}
END { if (shown) printf "\r\033[K" }
'
