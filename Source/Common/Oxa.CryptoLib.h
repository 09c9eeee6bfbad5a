#pragma once
// The crypto library the ciphers and the certificate checks use. OpenSSL is
// linked in, so binding it means starting it and making sure the algorithms
// the program needs are there; a failure is reported as a library that could
// not be loaded.

#include <QString>

#include <stdexcept>

namespace Oxa {

class ECryptoLibError : public std::runtime_error {
public:
    explicit ECryptoLibError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Starts libcrypto and libssl and fetches the ciphers and digests of the
// program. Raises ECryptoLibError ("\"<library>\" not loaded", or "Cannot load
// \"<name>\" function from <library> (err: #<code>)"). Safe to call again.
void BindOpenSslFunctions();

} // namespace Oxa
