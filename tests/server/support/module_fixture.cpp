/*
 * Ties store, options, timers, connections and log into the one context a module takes, and
 * records a failed store open against the running test.
 */
#include "support/module_fixture.h"

#include <gtest/gtest.h>

namespace server_test {

ModuleFixture::ModuleFixture(const std::string& dir, server::Options options)
    : options_(std::move(options)),
      log_(true, [this](const std::string& line) { logLines_.push_back(line); }),
      context_{store_, options_, io_, connections_, log_} {
    std::string error;
    EXPECT_TRUE(store_.open(dir, error)) << error;
}

}  // namespace server_test
