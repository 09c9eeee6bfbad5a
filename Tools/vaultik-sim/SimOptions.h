#pragma once
// Command line of vaultik-sim.

#include <optional>
#include <string>

namespace vsim {

struct Options {
    std::string Host = "127.0.0.1";
    int Port = 8843;    // 0 binds a free port
    bool Plain = false; // HTTP instead of HTTPS
    std::string ConfigFile;
    std::optional<bool> Encryption; // overrides the configuration
    std::string CertFile, KeyFile;  // given certificate; made at start otherwise
    std::string CertOut;            // where to write the certificate in use (PEM)
    std::string StoreFile;          // loaded at start when present, saved at stop
    std::string InspectToken;       // the inspection endpoint is off without one
};

extern const char* const kUsage;

// False with a message for a bad command line.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

} // namespace vsim
