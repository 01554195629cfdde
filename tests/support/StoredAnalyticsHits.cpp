/*
 * Reads the stored URL column of every Analytics hit row straight from the SQLite file. It returns
 * nothing when the file is absent, and throws when the file cannot be opened, the query cannot be
 * prepared or the rows cannot all be stepped.
 */
#include "support/StoredAnalyticsHits.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "analytics/AnalyticsDatabaseHitSchema.h"
#include "services/database/SqliteConnection.h"
#include "services/database/SqliteStatement.h"

namespace NuvraMobile {

std::vector<std::string> StoredAnalyticsPayloads(const std::string& cacheDir) {
    using Schema = AnalyticsDatabaseHitSchema;
    const std::string path = (std::filesystem::path(cacheDir) / Schema::ANALYTICS_DB_NAME).string();
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be checked counts as absent.
    if (!std::filesystem::exists(path, error)) {
        return {};
    }
    const auto file = SqliteConnection::OpenToRead(path, false);
    const auto unreadable = [&] {
        return std::runtime_error("cannot read the hits of " + path + ": " + file->ErrorMessage());
    };
    // The query is prepared only on an open file; otherwise the null result leads to the throw
    // below.
    const auto rows = file->IsOpen() ? file->Prepare(std::string("SELECT ") + Schema::HIT_URL_COL_NAME +
                                                     " FROM " + Schema::ANALYTICS_TABLE_NAME)
                                     : nullptr;
    if (!rows || !rows->IsValid()) {
        throw unreadable();
    }
    std::vector<std::string> payloads;
    int step = rows->Step();
    for (; step == SQLITE_ROW; step = rows->Step()) {
        payloads.push_back(rows->ColumnBytes(0));
    }
    // Stepping stops at the first non-row result; anything but SQLITE_DONE means the read broke
    // off, so the partial list is discarded by throwing.
    if (step != SQLITE_DONE) {
        throw unreadable();
    }
    return payloads;
}

}  // namespace NuvraMobile
