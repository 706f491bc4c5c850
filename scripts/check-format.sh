#!/usr/bin/env bash
# Fails when a C or C++ source of the repository is not as clang-format
# (the project's .clang-format) would write it, and names the files; with
# --fix it formats them in place. Generated sources mark themselves with
# "clang-format off". The tree was formatted once (the commit named in
# .git-blame-ignore-revs, which `git blame` skips with
# `git config blame.ignoreRevsFile .git-blame-ignore-revs`).
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format || command -v clang-format-14 || true)
if [ -z "$format" ]; then
  echo "check-format: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  if ! "$format" --dry-run --Werror "$f" >/dev/null 2>&1; then
    bad+=("$f")
  fi
done
if [ ${#bad[@]} -ne 0 ]; then
  echo "check-format: not formatted (run scripts/check-format.sh --fix): ${bad[*]}" >&2
  exit 1
fi
echo "check-format: ${#files[@]} sources formatted"
