/*
 * Builds a small certificate chain with OpenSSL and writes it as PEM files for a TLS server and
 * its clients. The constructor makes a folder, a self-signed CA and a server certificate signed
 * with the CA's key, in that order because signing needs the finished issuer. Keys and
 * certificates live in smart pointers only while it runs; afterwards just the files remain, until
 * the destructor removes them. Failures that are checked throw std::runtime_error.
 */
#include "support/net_test_ca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace testnet {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPtr makeKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("key generation failed");
    return KeyPtr(key, EVP_PKEY_free);
}

// Turns OpenSSL's configuration text, such as "critical,CA:TRUE", into an extension and appends
// it. X509_add_ext() stores a copy, so the local one is freed here.
void addExt(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) throw std::runtime_error("bad extension " + value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

CertPtr makeCert(EVP_PKEY* key, const std::string& cn, X509* issuer, EVP_PKEY* issuerKey, bool ca, long serial,
                 const std::string& san) {
    CertPtr cert(X509_new(), X509_free);
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from one hour ago, which tolerates small clock differences, until 30 days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 30);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    // With no issuer the certificate names itself as issuer and, below, is signed with its own
    // key.
    X509* iss = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(iss));
    if (ca) {
        addExt(cert.get(), iss, NID_basic_constraints, "critical,CA:TRUE");
        addExt(cert.get(), iss, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExt(cert.get(), iss, NID_basic_constraints, "critical,CA:FALSE");
        addExt(cert.get(), iss, NID_ext_key_usage, "serverAuth");
        if (!san.empty()) addExt(cert.get(), iss, NID_subject_alt_name, san);
    }
    // "hash" is computed from the public key, so the key must already be set.
    addExt(cert.get(), iss, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers all the fields and extensions set above.
    if (!X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256())) throw std::runtime_error("sign failed");
    return cert;
}

void writeFile(const std::filesystem::path& p, const std::function<int(FILE*)>& write) {
    FILE* f = std::fopen(p.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + p.string());
    // The PEM writers return 0 on failure; the file is closed before that is turned into an
    // exception.
    const int ok = write(f);
    std::fclose(f);
    if (!ok) throw std::runtime_error("PEM write failed: " + p.string());
}

}  // namespace

TestCa::TestCa(std::vector<std::string> dnsNames, std::vector<std::string> ipNames) {
    // mkdtemp() replaces the X characters in place, hence the mutable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kr-test-ca-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    std::string san;
    for (auto& d : dnsNames) san += (san.empty() ? "" : ",") + std::string("DNS:") + d;
    for (auto& i : ipNames) san += (san.empty() ? "" : ",") + std::string("IP:") + i;
    KeyPtr caKey = makeKey();
    CertPtr caCert = makeCert(caKey.get(), "Krandors Test CA", nullptr, nullptr, true, 1, "");
    KeyPtr srvKey = makeKey();
    CertPtr srvCert = makeCert(srvKey.get(), dnsNames.empty() ? "server" : dnsNames.front(), caCert.get(), caKey.get(),
                               false, 2, san);
    writeFile(dir_ / "ca.pem", [&](FILE* f) { return PEM_write_X509(f, caCert.get()); });
    writeFile(dir_ / "server.pem", [&](FILE* f) { return PEM_write_X509(f, srvCert.get()); });
    writeFile(dir_ / "server.key",
              [&](FILE* f) { return PEM_write_PrivateKey(f, srvKey.get(), nullptr, nullptr, 0, nullptr, nullptr); });
}

TestCa::~TestCa() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ec);
}

}  // namespace testnet
