#pragma once
// Every record of a test's small store, newest first: what a test compares with what it made.

#include "record_store.h"

#include <optional>
#include <vector>

inline std::optional<std::vector<qmx::UnitRecord>>
storedRecords(qmx::RecordStore &store, qmx::StoreProblem *why, const qmx::RecordFilter &f = {}) {
    constexpr int Plenty = 1000000;
    auto page = store.page(f, std::nullopt, f.limit > 0 ? f.limit : Plenty, why);
    if (!page)
        return std::nullopt;
    std::vector<qmx::UnitRecord> out;
    out.reserve(page->size());
    for (qmx::FoundRecord &found : *page)
        out.push_back(std::move(found.record));
    return out;
}
