#!/bin/bash
# Times RelaxNG validation of generated documents of N events with xmllint, to see
# that the cost grows linearly with the number of events.
#   schema/time-validation.sh [N ...]      default: 100 800 8000
# Each event has a name, severity, ID, the three texts and two log locations; codes
# alternate between decimal and hexadecimal, every (class, code) pair is unique.
# Above 800 events the loader itself refuses the document; the schema does not.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
schema=$here/event_TALVO.rng
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

generate() {
    awk -v n="$1" 'BEGIN {
        split("backend_controller battery bbu blower clearbay controller cooling_device ddf " \
              "disk_array frontend_controller fw_update initialization logical_drive lun_copy " \
              "media_patrol oce os pdm physical_disk power_management psu raid_migration " \
              "raidlevel_migration rebuild redundancy_check resource schedule sep smart " \
              "sparecheck stripelevel_migration subsystem sync temperature ups", cls, " ")
        split("unknown other info warning minor major critical fatal", sev, " ")
        split("buzzer ram ddf nvram popup", loc, " ")
        print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        print "<eventCustomization>\n  <language>de</language>\n  <events>"
        for (i = 0; i < n; i++) {
            c = cls[i % 35 + 1]; k = int(i / 35) % 255
            code = (i % 2) ? sprintf("0x%X", k) : k
            printf "    <event class=\"%s\" code=\"%s\"><name>Ereignis %d</name>", c, code, i
            printf "<severity>%s</severity><id>%d</id>", sev[i % 8 + 1], 65536 + i
            printf "<description>Beschreibung für Ereignis %d</description>", i
            printf "<cause>Ursache für Ereignis %d</cause><action>Maßnahme für Ereignis %d</action>", i, i
            printf "<log>%s</log><log>%s</log></event>\n", loc[i % 5 + 1], loc[(i + 2) % 5 + 1]
        }
        print "  </events>\n</eventCustomization>"
    }'
}

[[ $# -gt 0 ]] || set -- 100 800 8000
for n in "$@"; do
    generate "$n" >"$work/events-$n.xml"
    best=
    for run in 1 2 3 4 5; do
        ms=$(xmllint --noout --timing --relaxng "$schema" "$work/events-$n.xml" 2>&1 |
            sed -n 's/^Validating took \([0-9]*\) ms$/\1/p')
        [[ -n $ms ]] || { echo "events-$n.xml does not validate" >&2; exit 1; }
        [[ -z $best || $ms -lt $best ]] && best=$ms
    done
    printf '%6d events: validation %4d ms (best of 5)\n' "$n" "$best"
done
