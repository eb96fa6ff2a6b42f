#pragma once
// Writing a list of the service's records as the JSON array that a list command answers with.

#include <vector>

#include "core/json_read.hpp"

namespace quillora::services {

/// The records in list order; each T has a to_json overload next to its declaration.
template <class T>
[[nodiscard]] json::Ordered to_json_array(const std::vector<T>& values) {
    json::Ordered out = json::Ordered::array();
    for (const T& value : values) out.push_back(to_json(value));
    return out;
}

}  // namespace quillora::services
