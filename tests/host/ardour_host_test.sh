#!/usr/bin/env bash
# The built VST3 bundle in Ardour, the DAW that Debian ships, run headless: Ardour's scanner indexes the bundle,
# Ardour's session tool plays it on a MIDI track on the dummy backend, and a saved session brings it back with its
# state in a new process. Everything Ardour writes goes to a scratch home; nothing needs a display or a sound card.
#
# Usage: ardour_host_test.sh PULSEWRIGHT_VST3_BUNDLE EXPECTED_VERSE_MIDI_PROGRAM
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bundle=$(realpath "$1")
expected_midi=$2

sample_rate=48000
# Ardour keeps musical time in ticks of 1/1920 beat. At this tempo a tick lasts 10.24 samples, so every 1024-sample
# cycle starts on a whole tick and the position that Ardour reports to the plug-in is exact. The session script
# reads it from the environment.
tempo=146.484375
export PULSEWRIGHT_ARDOUR_TEMPO=$tempo

fail() {
    echo "FAIL: $*" >&2
    echo "Ardour's files and the recordings are kept in $work" >&2
    exit 1
}

session_tool=$(command -v ardour7-lua || true)
scanner=$(ls /usr/lib/ardour*/ardour-vst3-scanner 2>/dev/null | head -n 1 || true)
if [[ -z "$session_tool" || -z "$scanner" ]]; then
    echo "FAIL: Ardour's session tool (ardour7-lua) or VST3 scanner is missing; install the package ardour" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/pulsewright-ardour.XXXXXX")
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
# No display: the plug-in's framework opens ":0" when DISPLAY is empty, which on a shared machine may be some other
# job's X server that goes away mid-run. A TCP display nothing serves (X servers listen on sockets only by default)
# makes every connection attempt fail at once, so the plug-in runs without a display, as on a machine with none.
export DISPLAY=127.0.0.1:59000
unset WAYLAND_DISPLAY
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7/scripts" "$work/out"
ln -s "$bundle" "$HOME/.vst3/Pulsewright.vst3"
cp "$here/ardour_recorder.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"

# Ardour's scanner. Ardour trusts its cache only when the cache is newer than the module by its one-second
# clock, and the session tool reads nothing but the cache; a bundle linked in the same second is scanned when the
# clock has moved on, as it would be by a user who starts Ardour after building.
linked="$HOME/.vst3/Pulsewright.vst3"
module_time=$(stat -L -c %Y "$linked/Contents/x86_64-linux/Pulsewright.so")
while (( $(date +%s) <= module_time )); do sleep 0.1; done
LD_LIBRARY_PATH="$(dirname "$scanner")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    "$scanner" -f -v "$linked" > "$work/scan.log" 2>&1 || { cat "$work/scan.log"; fail "Ardour's VST3 scanner failed"; }
grep -q "Found Plugin: Pulsewright" "$work/scan.log" || { cat "$work/scan.log"; fail "the scanner found no Pulsewright"; }

# One process creates, plays, sets parameters and saves; two more processes each load, play and save.
run_session() {
    local name=$1; shift
    if ! (cd "$work" && "$session_tool" "$here/ardour_session.lua" "$@") > "$work/$name.log" 2>&1; then
        cat "$work/$name.log" >&2
        fail "Ardour's session tool failed in the $name step"
    fi
    grep "^plug-in info" "$work/$name.log" || true
}
run_session create create "$work/session" "$work/out"
run_session second reload "$work/session" "$work/out" second
run_session third reload "$work/session" "$work/out" third

# Ordinary settings, "TEMPO RATE CYCLE": here Ardour's cycles start between its ticks and the position it reports is
# rounded down to one. Four repetitions of the Verse each, in a session of their own.
ordinary_settings=("120 44100 256" "120 48000 512")
# Ardour's session tool has been seen to crash, rarely, in one of these steps before it recorded anything; a step that
# a signal ends with nothing recorded starts again once, in a new session. A step that fails in any other way, or
# after recording, is not run again.
play_ordinary() {
    local t=$1 r=$2 b=$3
    local name="ordinary_${r}_$b" status=0
    for attempt in 1 2; do
        status=0
        rm -rf "$work/session_${r}_$b" "$work/out/$name.txt"
        (cd "$work" && PULSEWRIGHT_ARDOUR_TEMPO=$t PULSEWRIGHT_ARDOUR_RATE=$r PULSEWRIGHT_ARDOUR_BLOCK=$b \
             PULSEWRIGHT_ARDOUR_BEATS=32 "$session_tool" "$here/ardour_session.lua" play "$work/session_${r}_$b" \
             "$work/out" "$name") > "$work/$name.log" 2>&1 || status=$?
        if (( status > 128 )) && [[ ! -s "$work/out/$name.txt" ]]; then
            echo "Ardour's session tool ended by signal $((status - 128)) before it played; starting the $name step again" >&2
            continue
        fi
        break
    done
    if (( status != 0 )); then
        cat "$work/$name.log" >&2
        fail "Ardour's session tool failed in the $name step"
    fi
}
for setting in "${ordinary_settings[@]}"; do
    play_ordinary $setting
done

out="$work/out"
midi_of() { grep '^midi ' "$1" || true; }

# No notes of the plug-in's own outside the transport's roll. (Ardour sends note-offs into the track when the
# transport stops, which the plug-in passes through.)
if grep -h -E '^stopped [0-9]+ 153 ' "$out"/*.txt >&2; then
    fail "notes were sent while the transport was stopped"
fi

# The played cycles' peak and count of samples that are not finite: "PEAK NOT_FINITE".
audio_of() { awk '$1 == "audio" { if ($4 > p) p = $4; n += $3 } END { printf "%.9g %d\n", p, n }' "$1"; }

# The fresh instance plays the reference Verse, looped every 8 beats, to the sample.
check_verse() {
    local recording=$1 what=$2 expected
    expected=$("$expected_midi" "$sample_rate" "$tempo" < "$recording") || fail "no expected MIDI for $what"
    if ! diff <(echo "$expected") <(midi_of "$recording") > "$work/diff.txt"; then
        head -n 40 "$work/diff.txt" >&2
        fail "$what: the MIDI differs from the reference Verse (< expected, > Ardour)"
    fi
    (( $(grep -c ' 153 ' <<< "$expected") >= 52 )) || fail "$what: the roll did not cover two repetitions"
}
check_verse "$out/fresh.txt" "fresh instance, Studio kit"
check_verse "$out/midi_only.txt" "fresh instance, MIDI Only"

# At ordinary settings the fresh instance plays what a host reporting exact positions gets: each message as often,
# the n-th of each at most one sample from the reference's n-th. A hit on the boundary after the last cycle may land
# on its last sample or after it, so that sample is left out of both.
check_verse_within_one_sample() {
    local recording=$1 tempo=$2 rate=$3 what=$4 expected last
    expected=$("$expected_midi" "$rate" "$tempo" exact < "$recording") || fail "no expected MIDI for $what"
    last=$(awk '$1 == "block" { e = $2 + $3 } END { print e - 1 }' "$recording")
    (( $(grep -c ' 153 ' <<< "$expected") >= 100 )) || fail "$what: the roll did not cover four repetitions"
    if ! awk -v last="$last" '$2 >= last { next }
            NR == FNR { k = $3 " " $4 " " $5; want[k, ++n[k]] = $2; next }
            { k = $3 " " $4 " " $5; i = ++got[k]
              if (!((k, i) in want)) { print "sent in excess: " $0; bad = 1; next }
              d = $2 - want[k, i]; if (d > 1 || d < -1) { print "expected at " want[k, i] ": " $0; bad = 1 } }
            END { for (k in n) if (n[k] != got[k]) { print "status, note, velocity " k ": " n[k] " expected, " got[k] + 0 " sent"; bad = 1 }
                  exit bad }' <(echo "$expected") <(midi_of "$recording") > "$work/diff.txt"; then
        head -n 40 "$work/diff.txt" >&2
        fail "$what: the MIDI differs from an exact host's by more than a sample"
    fi
}
for setting in "${ordinary_settings[@]}"; do
    read -r t r b <<< "$setting"
    check_verse_within_one_sample "$out/ordinary_${r}_$b.txt" "$t" "$r" "$t bpm, $r Hz, $b-sample cycles"
done

read -r peak not_finite < <(audio_of "$out/fresh.txt")
(( not_finite == 0 )) || fail "Studio kit: $not_finite samples are not finite"
awk -v p="$peak" 'BEGIN { exit !(p > 0.05 && p <= 1.0) }' || fail "Studio kit: peak $peak, expected above 0.05 and at most 1"

read -r peak not_finite < <(audio_of "$out/midi_only.txt")
[[ "$peak" == 0 && "$not_finite" == 0 ]] || fail "MIDI Only: peak $peak and $not_finite samples not finite, expected silence"

# The parameters set through Ardour, as the plug-in reports them, are the same after each reload.
check_set() {
    awk -F'\t' -v label="$1" -v value="$2" '$1 == label { found = 1; d = $2 - value; ok = (d < 1e-6 && d > -1e-6) }
        END { exit !(found && ok) }' "$out/parameters_set.txt" || fail "\"$1\" does not read $2 after setting it"
}
check_set "Genre" 0.5
check_set "Density" 0.7
check_set "Playback" 1
check_set "Sound Kit" 0.25
# Right after setting, Ardour reports the value it sent; the plug-in snaps values to a grid of 0.001, so the value
# it reports after a reload may differ from that in the last digits of a float.
for phase in second third; do
    if ! awk -F'\t' 'NR == FNR { set[$1] = $2; next }
            { d = $2 - set[$1]; if (!($1 in set) || d > 1e-6 || d < -1e-6) { print "set " set[$1] ", reloaded " $0; bad = 1 } }
            END { exit bad }' "$out/parameters_set.txt" "$out/parameters_$phase.txt" >&2 \
        || [[ $(wc -l < "$out/parameters_set.txt") != $(wc -l < "$out/parameters_$phase.txt") ]]; then
        fail "the parameters differ after the $phase load"
    fi
done

# A reloaded session plays what it played before it was saved, to the sample: the first load reads the session
# that the create step saved, the second the one that the first load saved again.
saved_midi=$(midi_of "$out/played_saved.txt")
[[ -n "$saved_midi" ]] || fail "the session plays no MIDI before it is saved"
if grep -v -E '^midi [0-9]+ (153|137) ' <<< "$saved_midi" >&2; then
    fail "the session sends MIDI other than notes on channel 10"
fi
for phase in second third; do
    if ! diff <(echo "$saved_midi") <(midi_of "$out/played_$phase.txt") > "$work/diff.txt"; then
        head -n 40 "$work/diff.txt" >&2
        fail "the $phase load plays other MIDI than the session played before it was saved (< saved, > reloaded)"
    fi
done
read -r peak not_finite < <(audio_of "$out/played_second.txt")
(( not_finite == 0 )) || fail "808 kit after reload: $not_finite samples are not finite"
awk -v p="$peak" 'BEGIN { exit !(p > 0.05 && p <= 1.0) }' || fail "808 kit after reload: peak $peak"

rm -rf "$work"
echo "PASS"
