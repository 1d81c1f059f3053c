// The query parameters of the server's requests, read strictly: every
// name must be one the request takes, given once, and every value within
// its bounds; anything else is a message for a 400 answer.
#ifndef TORVANE_TOOLS_TORVANE_SERVE_REQUEST_PARAMS_H_
#define TORVANE_TOOLS_TORVANE_SERVE_REQUEST_PARAMS_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace torvane::tool {

class RequestParams {
 public:
  // `given` holds every name with its values, as the request carried them.
  RequestParams(std::multimap<std::string, std::string> given, std::set<std::string> known);

  // "" when every name is known and none repeated, else the message.
  std::string Check() const;
  bool Has(const std::string& name) const { return given_.count(name) != 0; }
  // A decimal integer in [low, high]; `fallback` when absent.
  bool Integer(const std::string& name, int64_t low, int64_t high, int64_t fallback, int64_t* value,
               std::string* error) const;
  // A time as the command line takes one (a stamp or ISO 8601); `fallback`
  // when absent.
  bool Time(const std::string& name, int64_t fallback, int64_t* value, std::string* error) const;
  // The value as given, at most `longest` bytes; "" when absent.
  bool Text(const std::string& name, size_t longest, std::string* value, std::string* error) const;

 private:
  std::multimap<std::string, std::string> given_;
  std::set<std::string> known_;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_SERVE_REQUEST_PARAMS_H_
