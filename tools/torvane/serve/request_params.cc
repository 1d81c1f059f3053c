/*
 * Checks a request's query against the names its route takes and converts single values. Check has
 * to run first: the readers look at one value of a name and do not notice a second. A reader
 * returns true with the fallback, or an empty text, for an absent name, and false with a message
 * for the answer otherwise.
 */
#include "serve/request_params.h"

#include <utility>

#include "clips/stamp.h"
#include "commands/command_line.h"

namespace torvane::tool {

RequestParams::RequestParams(std::multimap<std::string, std::string> given,
                             std::set<std::string> known)
    : given_(std::move(given)), known_(std::move(known)) {}

std::string RequestParams::Check() const {
  for (const auto& [name, value] : given_) {
    (void)value;
    if (known_.count(name) == 0) return "unknown parameter \"" + name + "\"";
    if (given_.count(name) > 1) return "parameter \"" + name + "\" is given more than once";
  }
  return std::string();
}

bool RequestParams::Integer(const std::string& name, int64_t low, int64_t high, int64_t fallback,
                            int64_t* value, std::string* error) const {
  auto found = given_.find(name);
  if (found == given_.end()) {
    *value = fallback;
    return true;
  }
  // An out-of-range number is already stored when this fails, so `*value` must not be used after
  // false.
  if (!ParseDecimal(found->second, value) || *value < low || *value > high) {
    *error = name + " must be a whole number from " + std::to_string(low) + " to " +
             std::to_string(high);
    return false;
  }
  return true;
}

bool RequestParams::Time(const std::string& name, int64_t fallback, int64_t* value,
                         std::string* error) const {
  auto found = given_.find(name);
  if (found == given_.end()) {
    *value = fallback;
    return true;
  }
  if (found->second.size() > 40 || !clips::ParseTime(found->second, value)) {
    *error = name + " must be a 17-digit stamp or an ISO 8601 time such as 2024-03-01T12:00";
    return false;
  }
  return true;
}

bool RequestParams::Text(const std::string& name, size_t longest, std::string* value,
                         std::string* error) const {
  auto found = given_.find(name);
  // Cleared before the lookup, so both an absent and an overlong value leave it empty.
  value->clear();
  if (found == given_.end()) return true;
  if (found->second.size() > longest) {
    *error = name + " is longer than " + std::to_string(longest) + " bytes";
    return false;
  }
  *value = found->second;
  return true;
}

}  // namespace torvane::tool
