#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace httplib {
struct Request;
struct Response;
}

namespace vexa::testing {

// An HTTPS server on 127.0.0.1 and a free port, with a certificate for 127.0.0.1 made for it
// when it starts (a fresh key, self-signed, valid for a day). Clients trust it through
// `ca_file()`. Stopped and joined when destroyed.
class TlsLoopbackServer {
public:
    using Handler = std::function<void(httplib::Request const&, httplib::Response&)>;

    TlsLoopbackServer();
    ~TlsLoopbackServer();

    void handle(std::string const& path, Handler handler);
    std::string origin() const; // "https://127.0.0.1:<port>"
    std::filesystem::path ca_file() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}
