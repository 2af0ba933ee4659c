// Client frames as the stand-in server reads them: the package reader must account for every byte,
// the message reader must hold to its own bounds, and a connection fed the frame before and after
// its handshake must only ever write whole packages.
#include <cstddef>
#include <cstdint>
#include <span>

#include "server/wire.h"
#include "server_fuzz_support.h"

using server_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> frame(data, size);
    const auto cut = server::wire::readClientPackages(frame);
    std::size_t taken = cut.droppedBytes;
    for (const auto& p : cut.packages) {
        taken += 4 + p.body.size();
        if (auto m = server::wire::readClientMessage(p.body)) {
            check(m->type == server::wire::kRequest || m->type == server::wire::kNotify ||
                  m->type == server::wire::kResponse || m->type == server::wire::kPush);
            check(m->body.size() < p.body.size());
            check(m->route.size() <= 255);
        }
    }
    check(taken == size);

    server_fuzz::Harness h;
    const int id = h.context.nextConnectionId();
    auto fresh = std::make_shared<server_fuzz::CheckingSession>(h.context, id);
    h.context.addConnection(id, fresh);
    fresh->opened();
    fresh->received(frame, true);  // nothing but a handshake may be taken yet
    if (!fresh->ready()) check(h.context.status()["received"].empty());

    auto ready = h.readySession();
    ready->received(frame, false);
    ready->received(frame, false);
    h.io.poll();
    ready->close(false);
    fresh->close(true);
    ready->ended();
    fresh->ended();
    h.io.poll();
    return 0;
}
