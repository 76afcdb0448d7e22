#!/usr/bin/env bash
# Checks formatting and runs clang-tidy over the kits.
#
#   scripts/lint.sh            both checks
#   scripts/lint.sh --format   formatting only (what ctest's format_check runs)
#   scripts/lint.sh --tidy     clang-tidy only
#
# Formatting: every C/C++ file tracked by git must come out of clang-format
# (with the root .clang-format) unchanged. Untracked files are not looked at,
# so work in progress does not fail the check.
#
# clang-tidy: the sources of numeric/, geometry/ and render/ (and the project headers
# they include) are checked with the root .clang-tidy against
# build/release/compile_commands.json, which is configured first if it is
# missing. The kits are kept clean, so any finding fails the check.
#
# Exit status: 0 when clean, 1 on findings or errors, 77 when --format is
# asked for and clang-format (or git) is not installed, so that ctest can
# report the test as skipped.
#
# CLANG_FORMAT and CLANG_TIDY name other binaries if set.
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format}
clang_tidy=${CLANG_TIDY:-clang-tidy}
skip=77

check_format() {
    if ! command -v "$clang_format" >/dev/null 2>&1; then
        echo "lint: $clang_format not found; formatting not checked" >&2
        return $skip
    fi
    if ! command -v git >/dev/null 2>&1 || ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        echo "lint: not a git checkout; formatting not checked" >&2
        return $skip
    fi

    local files=() unformatted=0 file
    mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
    for file in "${files[@]}"; do
        # A tracked file deleted in the work tree has nothing to check.
        [ -f "$file" ] || continue
        if ! "$clang_format" --dry-run -Werror "$file" >/dev/null 2>&1; then
            echo "lint: $file: not formatted (run: $clang_format -i $file)" >&2
            unformatted=$((unformatted + 1))
        fi
    done
    if [ "$unformatted" -ne 0 ]; then
        echo "lint: $unformatted of ${#files[@]} files need formatting" >&2
        return 1
    fi
    echo "lint: formatting clean (${#files[@]} files)"
}

check_tidy() {
    if ! command -v "$clang_tidy" >/dev/null 2>&1; then
        echo "lint: $clang_tidy not found (scripts/setup.sh installs it)" >&2
        return 1
    fi
    local database=build/release
    if [ ! -f "$database/compile_commands.json" ]; then
        echo "lint: configuring the release preset for $database/compile_commands.json"
        cmake --preset release >/dev/null
    fi

    local sources=() failed=0 source
    mapfile -t sources < <(find numeric geometry render -name '*.cpp' | sort)
    for source in "${sources[@]}"; do
        if ! "$clang_tidy" -p "$database" --quiet --warnings-as-errors='*' "$source" 2>/dev/null; then
            echo "lint: $source: clang-tidy findings" >&2
            failed=$((failed + 1))
        fi
    done
    if [ "$failed" -ne 0 ]; then
        echo "lint: clang-tidy found problems in $failed of ${#sources[@]} files" >&2
        return 1
    fi
    echo "lint: clang-tidy clean (${#sources[@]} files in numeric/, geometry/ and render/)"
}

case "${1:-}" in
    --format) check_format ;;
    --tidy) check_tidy ;;
    "")
        status=0
        check_format || status=1
        check_tidy || status=1
        exit $status
        ;;
    *)
        echo "lint: unknown option '$1' (use --format, --tidy or nothing)" >&2
        exit 1
        ;;
esac
