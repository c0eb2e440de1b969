// The constant keyword tables: class, severity and log location keywords with their numbers.
// Checked at compile time: a row out of byte order or an id out of range fails the build.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qvparse {

// One row pairs a keyword with its number. The tables fill name with string literals, so the
// pointers and views the lookups hand out stay valid for the whole run.
struct EvtNameId {
    // Severity and log location lookups narrow this to eight bits, which loses nothing while the
    // range checks below hold.
    std::uint16_t id;
    const char *name;
};

// Rows are ordered by name, not id, and '_' sorts before lowercase letters: "raid_migration"
// precedes "raidlevel_migration". Finding a name by id therefore takes a linear scan.
inline constexpr std::array evtClassTable = {
    EvtNameId{20, "backend_controller"}, EvtNameId{1, "battery"},
    EvtNameId{2, "bbu"},                 EvtNameId{26, "blower"},
    EvtNameId{34, "clearbay"},           EvtNameId{4, "controller"},
    EvtNameId{5, "cooling_device"},      EvtNameId{10, "ddf"},
    EvtNameId{19, "disk_array"},         EvtNameId{7, "frontend_controller"},
    EvtNameId{31, "fw_update"},          EvtNameId{8, "initialization"},
    EvtNameId{9, "logical_drive"},       EvtNameId{35, "lun_copy"},
    EvtNameId{11, "media_patrol"},       EvtNameId{21, "oce"},
    EvtNameId{36, "os"},                 EvtNameId{27, "pdm"},
    EvtNameId{13, "physical_disk"},      EvtNameId{39, "power_management"},
    EvtNameId{14, "psu"},                EvtNameId{12, "raid_migration"},
    EvtNameId{22, "raidlevel_migration"}, EvtNameId{15, "rebuild"},
    EvtNameId{3, "redundancy_check"},    EvtNameId{25, "resource"},
    EvtNameId{38, "schedule"},           EvtNameId{6, "sep"},
    EvtNameId{16, "smart"},              EvtNameId{29, "sparecheck"},
    EvtNameId{23, "stripelevel_migration"}, EvtNameId{17, "subsystem"},
    EvtNameId{18, "sync"},               EvtNameId{30, "temperature"},
    EvtNameId{33, "ups"},
};

// getEvtInternalStrSeverity names position 6, "unknown", directly as its last return, so a
// reordering must keep that index in step.
inline constexpr std::array evtSeverityTable = {
    EvtNameId{6, "critical"}, EvtNameId{7, "fatal"}, EvtNameId{2, "info"},    EvtNameId{5, "major"},
    EvtNameId{4, "minor"},    EvtNameId{1, "other"}, EvtNameId{0, "unknown"}, EvtNameId{3, "warning"},
};

// Searched in this order; not sorted.
inline constexpr std::array evtLogLocationTable = {
    EvtNameId{3, "buzzer"}, EvtNameId{1, "ram"}, EvtNameId{2, "ddf"}, EvtNameId{4, "nvram"}, EvtNameId{5, "popup"},
};

namespace detail {

// Byte order, as strcmp compares: std::string_view compares chars as unsigned char.
template <std::size_t N>
constexpr bool strictlySorted(const std::array<EvtNameId, N> &rows) {
    // Starts at 1 because each row is compared with the one before it. The strict comparison also
    // rejects a repeated name.
    for (std::size_t i = 1; i < N; ++i)
        if (!(std::string_view(rows[i - 1].name) < std::string_view(rows[i].name)))
            return false;
    return true;
}

template <std::size_t N>
constexpr bool idsWithin(const std::array<EvtNameId, N> &rows, std::uint16_t lowest, std::uint16_t highest) {
    for (const auto &row : rows)
        if (row.id < lowest || row.id > highest)
            return false;
    return true;
}

template <std::size_t N>
constexpr bool idsDistinct(const std::array<EvtNameId, N> &rows) {
    // Starting j after i tests each pair once and never a row against itself.
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j)
            if (rows[i].id == rows[j].id)
                return false;
    return true;
}

} // namespace detail

// The array size is deduced from the rows, so adding or dropping one means changing this count
// too.
static_assert(evtClassTable.size() == 35);
static_assert(evtSeverityTable.size() == 8);
static_assert(evtLogLocationTable.size() == 5);
static_assert(detail::strictlySorted(evtClassTable), "evtClassTable must stay sorted: the lookup is a binary search");
static_assert(detail::strictlySorted(evtSeverityTable), "evtSeverityTable must stay sorted: the lookup is a binary search");
// Starting at 1 keeps 0 free for getEvtClassId to write on a miss. Gaps are allowed: 24, for one,
// has no row.
static_assert(detail::idsWithin(evtClassTable, 1, 39) && detail::idsDistinct(evtClassTable));
// Eight distinct ids within 0 to 7 leave no gap, so every severity up to 7 has a name.
static_assert(detail::idsWithin(evtSeverityTable, 0, 7) && detail::idsDistinct(evtSeverityTable));
// knownKeyword reads an id still at 0 as no match, so no location may use 0.
static_assert(detail::idsWithin(evtLogLocationTable, 1, 5) && detail::idsDistinct(evtLogLocationTable));

} // namespace qvparse
