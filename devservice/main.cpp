// quillora-devservice: the project's stand-in for the online music service, on loopback only.
//   quillora-devservice [--port N]   (default 5504; 0 picks a free port)
// The first line on standard output is the address it serves, "http://127.0.0.1:PORT/"; e-mail
// codes are printed there too instead of being mailed.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dev_server.hpp"

int main(int argc, char** argv) {
    int port = 5504;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            try {
                port = std::stoi(argv[++i]);
            } catch (...) {
                port = -1;
            }
            if (port < 0 || port > 65535) {
                std::fprintf(stderr, "quillora-devservice: bad port %s\n", argv[i]);
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: quillora-devservice [--port N]\n");
            return 2;
        }
    }
    devservice::DevServer server;
    devservice::add_auth_api(server);
    devservice::add_catalog_api(server);
    devservice::add_collections_api(server);
    devservice::add_catalog_list_api(server);
    devservice::add_update_api(server, devservice::dev_update_dir);
    const int bound = server.bind(port);
    if (bound <= 0) {
        std::fprintf(stderr, "quillora-devservice: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("http://127.0.0.1:%d/\n", bound);
    std::fflush(stdout);
    server.listen();
    return 0;
}
