/*
 * Answers GET and HEAD requests for three fixed names under one path prefix. The text comes from
 * the options, and the switches may replace both it and the status for a name.
 */
#include "server/file_store.h"

#include "server/context.h"

namespace server {

HttpAnswer FileStore::answer(const HttpQuery& query) {
    static const std::string prefix = "/rududarodirud/aa/";
    const bool head = query.method == "HEAD";
    if (query.method != "GET" && !head) return {405, "", "text/plain"};
    const std::string path = targetPath(query);
    // A path outside the prefix gives an empty name, which matches no file and so ends in 404.
    const std::string name = path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : std::string();
    const Options& o = context_.options();
    std::string content;
    if (name == "first.txt") content = o.firstTxt;
    else if (name == "ios.txt") content = o.iosTxt;
    else if (name == "donotdelete.txt") content = o.probeTxt;
    else return {404, "not found", "text/plain"};
    const Switches& sw = context_.switches();
    if (auto it = sw.files.find(name); it != sw.files.end()) content = it->second;
    int status = 200;
    if (auto it = sw.fileStatus.find(name); it != sw.fileStatus.end()) status = it->second;
    context_.log().info("file store " + query.method + " " + path + " -> " + std::to_string(status));
    // The body stays empty, and the length is passed separately so the headers match those of a
    // GET.
    if (head) return {status, "", "text/plain", content.size()};
    return {status, std::move(content), "text/plain"};
}

}  // namespace server
