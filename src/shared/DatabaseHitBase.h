#pragma once

#include <cstdint>
#include <string>

#include "core/values/Object.h"

namespace NuvraMobile {

/**
 * The fields common to every stored hit; module hit types derive from it (virtually) and add their
 * own. A plain value holder: one user at a time.
 */
class DatabaseHitBase : public Object {
public:
    /** The text of the row's "ID" column; empty until the row has been read back from the table. */
    std::string identifier;
    /** The hit's time as the owning module writes it into its "TIMESTAMP" column. */
    std::int64_t timestamp = 0;

    /**
     * Whether this hit, when its server does not take it, is offered again before the hits after it, which
     * wait for it (what follows relies on it, or must arrive after it), rather than behind them, which are
     * sent meanwhile (it stands alone). Decided by the hit, so a queue may hold hits of both kinds.
     */
    virtual bool KeepsItsPlaceWhenRefused() const { return true; }
};

}  // namespace NuvraMobile
