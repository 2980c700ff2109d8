#include "tests/backend/TlsLoopback.h"

#include <cstdio>
#include <stdexcept>
#include <thread>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

namespace vexa::testing {

namespace {

// Writes a new P-256 key and a self-signed certificate for the address 127.0.0.1.
void make_certificate(std::filesystem::path const& certificate_path, std::filesystem::path const& key_path)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    if (!key || !certificate)
        throw std::runtime_error("cannot make a test certificate");
    // Version value 2 means an X.509 v3 certificate, which is required for the extensions added
    // below.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from a minute ago until a day ahead, so small clock differences do not make it not yet
    // valid.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 60 * 60);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<unsigned char const*>("127.0.0.1"), -1, -1, 0);
    // Issuer equals subject, which together with signing by its own key makes the certificate
    // self-signed.
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    for (auto const& [id, value] : { std::pair { NID_subject_alt_name, "IP:127.0.0.1" }, std::pair { NID_basic_constraints, "critical,CA:TRUE" } }) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, id, value);
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    X509_sign(certificate, key, EVP_sha256());
    FILE* file = std::fopen(certificate_path.c_str(), "w");
    PEM_write_X509(file, certificate);
    std::fclose(file);
    file = std::fopen(key_path.c_str(), "w");
    PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
    X509_free(certificate);
    EVP_PKEY_free(key);
}

}

struct TlsLoopbackServer::State {
    std::filesystem::path folder;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port { 0 };
};

TlsLoopbackServer::TlsLoopbackServer()
    : m_state(std::make_unique<State>())
{
    // The process id plus a per-process counter keep folders apart across parallel test runs and
    // across servers in one test.
    static int serial = 0;
    m_state->folder = std::filesystem::temp_directory_path() / ("vexa-tls-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(m_state->folder);
    make_certificate(m_state->folder / "certificate.pem", m_state->folder / "key.pem");
    m_state->server = std::make_unique<httplib::SSLServer>((m_state->folder / "certificate.pem").c_str(), (m_state->folder / "key.pem").c_str());
    // Binding before listening fixes the port, so origin is correct as soon as the constructor
    // returns.
    m_state->port = m_state->server->bind_to_any_port("127.0.0.1");
    m_state->thread = std::thread([this] { m_state->server->listen_after_bind(); });
    // Waiting here stops a request sent right after construction from racing the listener's start.
    while (!m_state->server->is_running())
        std::this_thread::yield();
}

TlsLoopbackServer::~TlsLoopbackServer()
{
    // stop makes listen_after_bind return, so the join that follows does not block forever.
    m_state->server->stop();
    m_state->thread.join();
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    std::filesystem::remove_all(m_state->folder, ignored);
}

void TlsLoopbackServer::handle(std::string const& path, Handler handler) { m_state->server->Get(path, std::move(handler)); }

std::string TlsLoopbackServer::origin() const { return "https://127.0.0.1:" + std::to_string(m_state->port); }

std::filesystem::path TlsLoopbackServer::ca_file() const { return m_state->folder / "certificate.pem"; }

}
