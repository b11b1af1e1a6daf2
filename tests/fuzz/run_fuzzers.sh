#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang) and runs each for a bounded time, seeding the
# corpora from the test fixtures. Any crash, sanitizer report or failed check fails the run.
#
#   tests/fuzz/run_fuzzers.sh [seconds per target]     (default 15; CI uses this as a smoke run)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-15}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

bin=build/fuzz/tests/fuzz
corpus=build/fuzz/corpus
mkdir -p "$corpus"/{convert,parse_arguments,quote_text,strip_styles}

# The conversion target reads its first byte as the size of the reads it simulates.
for file in tests/data/cases/*.inv tests/data/sphinx/*.inv; do
  name=$(basename "$file")
  { printf '\000'; cat "$file"; } > "$corpus/convert/seed-0-$name"
  { printf '\003'; cat "$file"; } > "$corpus/convert/seed-3-$name"
done
i=0
for argv in 'objects.inv' '--help' '-hV' '--hepl=3' '--' '-x' '' 'a\0b' '--\0--help' '\0--help' \
            '--version=1' '-\xc3\xa9' '--\xff' '-V=3' '--=x'; do
  printf %b "$argv" > "$corpus/parse_arguments/seed-$i"
  ((++i))
done
i=0
for text in 'plain' 'a"b\\c' 'tab\there' '\xff\xfe' '\xcc\x81start' 'it'"'"'s' '\x1b[31m' '\xe2\x80\xa8'; do
  printf %b "$text" > "$corpus/quote_text/seed-$i"
  ((++i))
done
i=0
# shellcheck disable=SC2016  # the dollar is a byte of a control sequence, for printf %b alone
for text in '\x1b[1m\x1b[4mUsage:\x1b[0m x' '\x1b]0;title\x07after' '\x1bP1$r\x1b\\after' \
            'a\x7fb\x00c' '\x1b[?25h' '\xc3\xa9\x1b' 'tab\tline\nff\fcr\r'; do
  printf %b "$text" > "$corpus/strip_styles/seed-$i"
  ((++i))
done

status=0
for target in convert parse_arguments quote_text strip_styles; do
  echo "fuzz: ${target}_fuzzer for ${seconds}s"
  if ! "$bin/${target}_fuzzer" "$corpus/$target" -max_total_time="$seconds" -max_len=65536 \
       -print_final_stats=1 -artifact_prefix="build/fuzz/${target}-" 2> "build/fuzz/${target}.log"; then
    echo "fuzz: ${target}_fuzzer FAILED; log in build/fuzz/${target}.log" >&2
    tail -n 40 "build/fuzz/${target}.log" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|cov: " "build/fuzz/${target}.log" | tail -n 2
  fi
done
exit $status
