// vaultik-sim: a Vaultik-compatible server for tests and the demo.

#include "SimCrypto.h"
#include "SimOptions.h"
#include "SimServer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>
#include <unistd.h>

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
        // repeated until serving has ended.
        while (!served) {
            server.Stop();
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
    if (!server.SaveStore(error)) {
        std::fprintf(stderr, "vaultik-sim: %s\n", error.c_str());
        return 1;
    }
    return ok ? 0 : 1;
}
