#pragma once
// A throw-away certificate authority for TLS tests: a CA and one server certificate it signs,
// written as PEM files into a fresh temporary folder that is removed with the object.

#include <filesystem>
#include <string>
#include <vector>

namespace testnet {

class TestCa {
public:
    // dnsNames / ipNames: the server certificate's subject alternative names.
    explicit TestCa(std::vector<std::string> dnsNames = {"localhost"}, std::vector<std::string> ipNames = {});
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    std::string caFile() const { return (dir_ / "ca.pem").string(); }
    std::string certFile() const { return (dir_ / "server.pem").string(); }
    std::string keyFile() const { return (dir_ / "server.key").string(); }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

}  // namespace testnet
