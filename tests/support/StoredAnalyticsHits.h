#pragma once

#include <string>
#include <vector>

namespace NuvraMobile {

/**
 * The payload of every row of the Analytics hit table in the hit database under `cacheDir`, read without
 * writing anything beside the file; none when there is no file. Read only while no core runs over the
 * folder, so that the file is as its last core left it. Throws std::runtime_error when the file cannot
 * be read.
 */
std::vector<std::string> StoredAnalyticsPayloads(const std::string& cacheDir);

}  // namespace NuvraMobile
