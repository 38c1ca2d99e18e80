# shellcheck shell=bash
# Sourced by the test scripts. Under load, Wine now and then fails to start a
# process at all: it exits with status 1 before the program has run, printing
# nothing or only a line of its own (about once in 4,000 starts). greeter
# itself never ends with status 1 without saying why on standard error, so
# such a start can be told apart and tried once more.

# wine_failed_to_start PLATFORM STATUS OUT ERR: whether a run on PLATFORM that
# ended with STATUS, with standard output in the file OUT (- where it went
# elsewhere) and standard error in the file ERR, is such a start.
wine_failed_to_start() {
  [[ $1 == windows && $2 == 1 ]] && [[ $3 == - || ! -s $3 ]] && ! grep -q '^greeter:' "$4"
}
