#!/bin/sh
# Starts the program named by SANELO_APP with the given arguments, waits for it, and writes
# its exit status (or 128 + the signal that ended it) to the file SANELO_EXIT_STATUS names.
# The driver starts this in place of the program, so a test can read how the program ended.
"$SANELO_APP" "$@"
status=$?
echo "$status" > "$SANELO_EXIT_STATUS.partial" && mv "$SANELO_EXIT_STATUS.partial" "$SANELO_EXIT_STATUS"
exit "$status"
