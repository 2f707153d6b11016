# Installs what a script needs with apt-get (Debian) when it is missing.
# The scripts under tools/ source it:
#
#   source "$repo/tools/lib/need.sh"
#   need cmake=cmake /usr/include/gtest/gtest.h=libgtest-dev ...
#
# Each argument is CHECK=PACKAGE: PACKAGE is the Debian package to install
# when CHECK fails.  CHECK is one of
#   NAME           a command on the PATH
#   NAME1|NAME2    any one of these commands
#   /PATH          a file; a shell pattern matches any file
#   dpkg:NAME      an installed package of that name
# All missing packages are installed in one apt-get run, after apt-get
# update, through sudo when not run as root.  --no-install-recommends as the
# first argument is passed on to apt-get.
need() {
  local options=() missing=() commands=() pair check package command found
  if [ "${1-}" = --no-install-recommends ]; then
    options+=(--no-install-recommends)
    shift
  fi
  for pair in "$@"; do
    check=${pair%=*}
    package=${pair##*=}
    found=0
    case $check in
      dpkg:*) dpkg -s "${check#dpkg:}" >/dev/null 2>&1 && found=1 ;;
      /*) compgen -G "$check" >/dev/null && found=1 ;;
      *)
        IFS='|' read -ra commands <<<"$check"
        for command in "${commands[@]}"; do
          command -v "$command" >/dev/null && found=1
        done
        ;;
    esac
    [ "$found" = 1 ] || missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  local as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  echo "=== installing ${missing[*]}" >&2
  "${as_root[@]}" apt-get update
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y "${options[@]}" "${missing[@]}"
}
