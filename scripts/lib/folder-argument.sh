# Sourced by the set-up scripts, whose one argument is the folder they set up:
# refuses any other use, makes the folder if it is missing, and sets `dir` to
# its absolute path and `scripts` to the scripts folder. `folder_argument`
# names the argument in the usage line (default DIR).
if (( $# != 1 )); then
  echo "usage: $0 ${folder_argument:-DIR}" >&2
  exit 2
fi
mkdir -p "$1"
dir=$(cd "$1" && pwd)
scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
