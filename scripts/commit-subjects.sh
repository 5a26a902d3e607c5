#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails, naming them, when a commit since BASE has a subject over 72 characters (the
# README's commit convention). CI runs it on its clone; it blocks nobody's commit.
#   commit-subjects.sh [BASE]
# BASE defaults to the last commit whose history was kept as it was: some subjects
# before it are longer, and history is not rewritten.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-5a9c0d0}
# Longer subjects that reached main after BASE, before their authors could see this check.
kept=(475c946 3b496d3)
if ! git rev-parse --verify -q "$base^{commit}" >/dev/null; then
  echo "commit-subjects.sh: no commit $base here (a shallow clone?); nothing checked"
  exit 0
fi
# Characters, not bytes: a subject may hold a Russian caption.
export LC_ALL=C.UTF-8
long=
while read -r hash subject; do
  [ "${#subject}" -le 72 ] && continue
  for k in "${kept[@]}"; do [[ $hash == "$k"* ]] && continue 2; done
  long+="  ${hash:0:7} $subject (${#subject} characters)"$'\n'
done < <(git log --format='%H %s' "$base..HEAD")
if [ -n "$long" ]; then
  echo "Commit subjects over 72 characters since $base:"
  printf "%s" "$long"
  exit 1
fi
echo "commit subjects since $base: none over 72 characters"
