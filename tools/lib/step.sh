# Runs a step of a script and says how long it took, so that a slow one
# shows (.ci/run, tools/test.sh):
#
#   source tools/lib/step.sh
#   step "release build" cmake --build build-release
#
# The step's exit status is its own; under set -e a failed step ends the
# script before the time is said.
step() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "=== $name took $((SECONDS - start)) s"
}
