#pragma once
// The file store: the status files the client reads before it connects, and the probe file.
#include "server/http_exchange.h"

namespace server {

class ServerContext;

class FileStore {
public:
    explicit FileStore(ServerContext& context) : context_(context) {}

    HttpAnswer answer(const HttpQuery& query);

private:
    ServerContext& context_;
};

}  // namespace server
