/*
 * Turns the command line into an Options value, starting from whatever values the caller's Options
 * already holds. Every option except --plain takes the next argument as its value, and the first
 * bad option stops parsing with a message in error.
 */
#include "SimOptions.h"

#include <cstdlib>
#include <string_view>

namespace vsim {

const char* const kUsage =
    "usage: vaultik-sim [--port N] [--host ADDR] [--config FILE] [--plain] [--encryption on|off]\n"
    "                   [--cert FILE --key FILE] [--cert-out FILE] [--store FILE] [--inspect-token TEXT]\n";

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--plain") {
            options.Plain = true;
            continue;
        }
        // A last option has no value whether it is known or not, hence the combined message.
        if (i + 1 >= argc) {
            error = "unknown option or missing value: " + std::string(name);
            return false;
        }
        const std::string value = argv[++i];
        if (name == "--port") {
            char* end = nullptr;
            // strtol must use the whole text: "80x" leaves end on 'x' and is refused, 70000 is
            // above 65535 and refused, and 0 passes and means a free port.
            const long port = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) {
                error = "bad port: " + value;
                return false;
            }
            options.Port = static_cast<int>(port);
        } else if (name == "--host") {
            options.Host = value;
        } else if (name == "--config") {
            options.ConfigFile = value;
        } else if (name == "--encryption") {
            if (value != "on" && value != "off") {
                error = "--encryption takes on or off";
                return false;
            }
            // Encryption stays empty when the option is absent, so the configuration decides.
            options.Encryption = value == "on";
        } else if (name == "--cert") {
            options.CertFile = value;
        } else if (name == "--key") {
            options.KeyFile = value;
        } else if (name == "--cert-out") {
            options.CertOut = value;
        } else if (name == "--store") {
            options.StoreFile = value;
        } else if (name == "--inspect-token") {
            options.InspectToken = value;
        } else {
            error = "unknown option: " + std::string(name);
            return false;
        }
    }
    // Checked after the loop so the two may come in any order; giving only one of them is refused.
    if (options.CertFile.empty() != options.KeyFile.empty()) {
        error = "--cert and --key go together";
        return false;
    }
    return true;
}

} // namespace vsim
