// vaultik-sim: a Vaultik-compatible server for tests and the demo.

#include "SimCrypto.h"
#include "SimOptions.h"
#include "SimServer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

int SaveStore(vsim::SimServer& server) {
    std::string error;
    if (server.SaveStore(error))
        return 0;
    std::fprintf(stderr, "vaultik-sim: %s\n", error.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    vsim::Options options;
    std::string error;
    if (!vsim::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "vaultik-sim: %s\n%s", error.c_str(), vsim::kUsage);
        return 2;
    }
    if (!vsim::InitCrypto()) {
        std::fprintf(stderr, "vaultik-sim: libsodium did not initialise\n");
        return 1;
    }
    // SIGTERM and SIGINT are taken by one waiting thread, so the server's
    // threads are never interrupted and the stop runs outside a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    vsim::SimServer server(options);
    const int port = server.Init(error) ? server.Bind(error) : -1;
    if (port < 0) {
        std::fprintf(stderr, "vaultik-sim: %s\n", error.c_str());
        return 1;
    }
    std::atomic<bool> signalled{false};
    std::atomic<bool> served{false};
    std::thread stopper([&server, &stopSignals, &signalled, &served] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        signalled = true;
        // A stop that comes before serving has begun would be lost, so it is
        // repeated until serving has ended. Idle kept-alive connections hold
        // the server's threads for their whole timeout; rather than wait for
        // them, the data is saved and the process ends.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (!served) {
            server.Stop();
            if (std::chrono::steady_clock::now() > deadline)
                std::_Exit(SaveStore(server));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::printf("listening on %s://%s:%d\n", options.Plain ? "http" : "https", options.Host.c_str(), port);
    std::fflush(stdout);
    const bool ok = server.Serve();
    served = true;
    // Wakes the waiting thread when serving ended by itself.
    if (!signalled)
        kill(getpid(), SIGTERM);
    stopper.join();
    const int saved = SaveStore(server);
    return ok ? saved : 1;
}
