#!/usr/bin/env bash
# Sets up, builds and runs every Vendrika test: the README's first command (./run.sh started as a
# new user would), unit and page tests (CTest, with the document store suite on SQLite and on a
# throwaway PostgreSQL), browser tests in Chromium and the desktop-window test under Xvfb, which
# also opens the window through ./run.sh.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh

pgdir=$(mktemp -d /tmp/vendrika-pg.XXXXXX)
trap 'scripts/pg_cluster.sh stop "$pgdir"' EXIT
export VENDRIKA_TEST_PG_URL=$(scripts/pg_cluster.sh start "$pgdir")

(cd tests/e2e && node --test run_command.mjs)
ctest --test-dir build --output-on-failure -j2
(cd tests/e2e && VENDRIKA_BUILD="$PWD/../../build" node --test --test-concurrency=1 ./*.test.mjs)
tests/host/run.sh build "$PWD/run.sh"
