# Sourced by the scripts: their arguments and environment variables checked as the programs check
# their options. A mistake gets one line on standard error, "SCRIPT: what was wrong", and status 2,
# before anything starts. The sourcing script sets `script` to its name first.

refuse() {
  echo "$script: $*" >&2
  exit 2
}

# A whole number in plain digits (no sign, no leading zero) from lo to hi, or a refusal naming it
# (NOUN: what it is called there, "a whole number" unless given):
#   need_count WHAT VALUE LO HI [NOUN]
need_count() {
  local what=$1 value=$2 lo=$3 hi=$4 noun=${5:-a whole number}
  # More digits than any limit here has cannot be within it (and would overflow the test).
  case $value in
    '' | *[!0-9]* | 0?* | ??????????*) refuse "$what is $noun from $lo to $hi, not '$value'" ;;
  esac
  [ "$value" -ge "$lo" ] && [ "$value" -le "$hi" ] || refuse "$what is $noun from $lo to $hi, not '$value'"
}

# A decimal number in plain digits (no sign, no exponent; a point and digits after it allowed) from
# lo to hi, or a refusal naming it: need_decimal WHAT VALUE LO HI [NOUN]
need_decimal() {
  local what=$1 value=$2 lo=$3 hi=$4 noun=${5:-a number}
  [[ $value =~ ^[0-9]{1,6}([.][0-9]{1,6})?$ ]] &&
    awk -v v="$value" -v lo="$lo" -v hi="$hi" 'BEGIN { exit !(v + 0 >= lo && v + 0 <= hi) }' ||
    refuse "$what is $noun from $lo to $hi, not '$value'"
}

# X,Y,Z each a decimal number, as the renderer's --light takes them: need_lights WHAT LIGHT ...
need_lights() {
  local what=$1 l
  shift
  [ $# -gt 0 ] || refuse "$what holds no light (X,Y,Z, separated by spaces)"
  local number='[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?'
  for l in "$@"; do
    [[ $l =~ ^$number,$number,$number$ ]] || refuse "$what takes lights X,Y,Z separated by spaces, not '$l'"
  done
}

# A program to run, given (by argument or variable WHAT) or else the build's, DEFAULT: one given
# that is no program is refused; a build not made yet is no mistake of the command, it ends
# with status 1.
#   need_program WHAT GIVEN [DEFAULT]
need_program() {
  if [ -n "$2" ]; then
    [ -f "$2" ] && [ -x "$2" ] || refuse "$1 is no program: '$2'"
  elif [ ! -x "$3" ]; then
    echo "$script: $3 is missing; build first (./run.sh)" >&2
    exit 1
  fi
}

# No more than n arguments: need_at_most N USAGE "$@"
need_at_most() {
  local n=$1 usage=$2
  shift 2
  [ $# -le "$n" ] || refuse "unexpected argument '${*:n+1:1}' (usage: $usage)"
}

# BUILD, when set, names a build folder (from the tree's root, $root): need_build "${BUILD:-}"
need_build() {
  [ -z "$1" ] || (cd "$root" && [ -d "$1" ]) || refuse "BUILD is no folder: '$1'"
}

# A decimal number as need_decimal takes it, above 0 and at most hi, or a refusal naming it:
#   need_positive WHAT VALUE HI [NOUN]
need_positive() {
  local what=$1 value=$2 hi=$3 noun=${4:-a number}
  [[ $value =~ ^[0-9]{1,6}([.][0-9]{1,6})?$ ]] &&
    awk -v v="$value" -v hi="$hi" 'BEGIN { exit !(v + 0 > 0 && v + 0 <= hi) }' ||
    refuse "$what is $noun above 0 and at most $hi, not '$value'"
}
