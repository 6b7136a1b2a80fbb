#!/bin/sh
# Stands in for the program in the update band's window test: records that it was started, and how.
[ -n "$QV_TEST_RESTART_LOG" ] && echo "started $*" >> "$QV_TEST_RESTART_LOG"
exit 0
