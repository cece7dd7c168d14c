#!/bin/sh
# lintian on a built package as the project holds it: no errors, no warnings.
# The project has no web site, so its AppStream record names no homepage;
# lintian from Debian 13 on runs AppStream's validator and reports that as one
# tag, left out here: the package test validates the record itself, where that
# one finding counts as a note and every other one fails.
#   lint_package.sh DEB     prints lintian's findings; fails on any
set -eu
suppress=""
lintian-explain-tags appstream-metadata-validation-failed >/dev/null 2>&1 &&
    suppress="--suppress-tags appstream-metadata-validation-failed"
# shellcheck disable=SC2086
exec lintian --fail-on error,warning $suppress "$1"
