# shellcheck shell=bash
# Sourced by the checks that read a table of their own: one entry a line,
# its first word the key and the rest its fields; # starts a comment.

# read_table FILE ROWS ORDER: fills the associative array ROWS with each
# entry's fields by its key, and the array ORDER with the keys as the file
# has them.
read_table() {
  local -n rows_of=$2 order_of=$3
  local key rest
  while read -r key rest; do
    # shellcheck disable=SC2034 # the caller's array
    rows_of["$key"]=$rest
    order_of+=("$key")
  done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$1")
}
