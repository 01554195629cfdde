#include "util/UrlUtil.h"

#include <algorithm>

namespace NuvraMobile {
namespace UrlUtil {

// Plain finds, no regular expression: hit queue workers read the requests they sent beside the app's threads.
std::map<std::string, std::string> ExtractQueryParameters(const std::string& query) {
    std::map<std::string, std::string> parameters;
    for (std::size_t start = 0; start < query.size();) {
        const auto end = std::min(query.find('&', start), query.size());
        const auto equals = query.find('=', start);
        if (equals != std::string::npos && equals > start && equals + 1 < end) {
            parameters[query.substr(start, equals - start)] = query.substr(equals + 1, end - equals - 1);
        }
        start = end + 1;
    }
    return parameters;
}

}  // namespace UrlUtil
}  // namespace NuvraMobile
