#pragma once
// One HTTP request and its answer as the control endpoint and the file store see them, apart from
// the HTTP library.
#include <optional>
#include <string>

namespace server {

struct HttpQuery {
    std::string method;  // "GET", "POST", ...
    std::string target;  // as it came, query included
    std::string body;
};

struct HttpAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    // Set for a HEAD answer: the length the GET would have had.
    std::optional<std::size_t> contentLength;
};

// The target without its query.
inline std::string targetPath(const HttpQuery& q) { return q.target.substr(0, q.target.find('?')); }

}  // namespace server
