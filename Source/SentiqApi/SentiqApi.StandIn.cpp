// The stand-in single-sign-on client: every call reads a small configuration
// file, so a test or the demo changes the status by rewriting it.
//
//   # where: $SENTIQAPI_CONFIG, else $XDG_CONFIG_HOME/oxa/sentiqapi.conf,
//   #        else ~/.config/oxa/sentiqapi.conf
//   status=authenticated          (disconnected, connecting, authenticating, or 0 to 3)
//   certificate=login.pem         the login certificate handed out (PEM)
//   key=login-key.pem             its private key (PEM); a certificate is handed out
//                                 only with the key that belongs to it
//   userCertificate=user.pem      the user's certificate; by default the login one
//
// Relative paths are taken from the configuration file's folder. No file means
// disconnected. The log names files and subjects, never key material.

#include "sentiqapi.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace {

struct TConfig {
    std::string Path;
    int Status = SENTIQ_DISCONNECTED;
    std::string Certificate;
    std::string Key;
    std::string UserCertificate;
};

std::mutex LogLock;
sentiq_log_callback LogReceiver = nullptr;

std::mutex StatusLock;
std::optional<int> LastStatus;

// The receiver is called outside the lock, so that it may call the library.
void Log(int level, const std::string& message) {
    sentiq_log_callback receiver = nullptr;
    {
        std::lock_guard<std::mutex> guard(LogLock);
        receiver = LogReceiver;
    }
    if (receiver)
        receiver(level, message.c_str());
}

std::string ConfigPath() {
    if (const char* given = std::getenv("SENTIQAPI_CONFIG"); given && *given)
        return given;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::string(config) + "/oxa/sentiqapi.conf";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/oxa/sentiqapi.conf";
    return {};
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

int StatusNumber(const std::string& value) {
    static const char* const names[] = {"disconnected", "connecting", "authenticating", "authenticated"};
    for (int i = 0; i < 4; ++i)
        if (value == names[i] || value == std::to_string(i))
            return i;
    return SENTIQ_DISCONNECTED;
}

std::string Resolved(const std::string& folder, const std::string& path) {
    if (path.empty() || path.front() == '/')
        return path;
    return folder + path;
}

TConfig ReadConfig() {
    TConfig config;
    config.Path = ConfigPath();
    std::ifstream file(config.Path);
    if (!file)
        return config;
    const auto slash = config.Path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : config.Path.substr(0, slash + 1);
    for (std::string line; std::getline(file, line);) {
        line = Trimmed(line);
        const auto equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string::npos)
            continue;
        const std::string key = Trimmed(line.substr(0, equals));
        const std::string value = Trimmed(line.substr(equals + 1));
        if (key == "status")
            config.Status = StatusNumber(value);
        else if (key == "certificate")
            config.Certificate = Resolved(folder, value);
        else if (key == "key")
            config.Key = Resolved(folder, value);
        else if (key == "userCertificate")
            config.UserCertificate = Resolved(folder, value);
    }
    return config;
}

struct TX509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct TKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TBioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

std::unique_ptr<X509, TX509Free> ReadCertificate(const std::string& path) {
    std::unique_ptr<BIO, TBioFree> bio(BIO_new_file(path.c_str(), "r"));
    return std::unique_ptr<X509, TX509Free>(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)
                                                : nullptr);
}

std::string Subject(X509* cert) {
    char* line = X509_NAME_oneline(X509_get_subject_name(cert), nullptr, 0);
    std::string subject = line ? line : "";
    OPENSSL_free(line);
    return subject;
}

// Hands the certificate out as DER in a buffer of the library's own.
int HandOut(X509* cert, unsigned char** buffer, int* length) {
    const int size = i2d_X509(cert, nullptr);
    if (size <= 0)
        return SENTIQ_ERROR_NO_CERTIFICATE;
    auto* bytes = static_cast<unsigned char*>(std::malloc(std::size_t(size)));
    if (!bytes)
        return SENTIQ_ERROR_NO_CERTIFICATE;
    unsigned char* end = bytes;
    i2d_X509(cert, &end);
    *buffer = bytes;
    *length = size;
    return SENTIQ_OK;
}

// The checks both certificate requests share; the configuration when they pass.
std::optional<TConfig> Authenticated(unsigned char** buffer, int* length, int& result) {
    result = SENTIQ_ERROR_INVALID_PARAM;
    if (!buffer || !length)
        return std::nullopt;
    *buffer = nullptr;
    *length = 0;
    TConfig config = ReadConfig();
    if (config.Status != SENTIQ_AUTHENTICATED) {
        Log(3, "not authenticated: no certificate");
        result = SENTIQ_ERROR_NOT_AUTHENTICATED;
        return std::nullopt;
    }
    result = SENTIQ_OK;
    return config;
}

} // namespace

extern "C" {

SENTIQ_API int sentiqGetStatus(void) {
    const TConfig config = ReadConfig();
    Log(1, "status " + std::to_string(config.Status) + " from " + config.Path);
    return config.Status;
}

SENTIQ_API int sentiqStatusChanged(void) {
    const int status = ReadConfig().Status;
    std::lock_guard<std::mutex> guard(StatusLock);
    const bool changed = !LastStatus || *LastStatus != status;
    LastStatus = status;
    return changed ? 1 : 0;
}

SENTIQ_API int sentiqRequestAuthCertificate(const sentiq_char16* target, const sentiq_char16* session,
                                            int kind, unsigned char** buffer, int* length) {
    int result = SENTIQ_OK;
    const auto config = Authenticated(buffer, length, result);
    if (!config)
        return result;
    if (!target || !session) {
        Log(3, "login certificate: no target or session");
        return SENTIQ_ERROR_INVALID_PARAM;
    }
    const auto cert = ReadCertificate(config->Certificate);
    std::unique_ptr<BIO, TBioFree> keyFile(BIO_new_file(config->Key.c_str(), "r"));
    std::unique_ptr<EVP_PKEY, TKeyFree> key(
        keyFile ? PEM_read_bio_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1) {
        Log(3, "login certificate: cannot read " + config->Certificate + " with the key that belongs to it");
        return SENTIQ_ERROR_NO_CERTIFICATE;
    }
    Log(2, "login certificate (kind " + std::to_string(kind) + ") for " + Subject(cert.get()));
    return HandOut(cert.get(), buffer, length);
}

SENTIQ_API int sentiqGetCertificate(int store, int kind, unsigned char** buffer, int* length) {
    int result = SENTIQ_OK;
    const auto config = Authenticated(buffer, length, result);
    if (!config)
        return result;
    const std::string& path = config->UserCertificate.empty() ? config->Certificate : config->UserCertificate;
    const auto cert = ReadCertificate(path);
    if (!cert) {
        Log(3, "user certificate: cannot read " + path);
        return SENTIQ_ERROR_NO_CERTIFICATE;
    }
    Log(2, "user certificate (store " + std::to_string(store) + ", kind " + std::to_string(kind) + ") for " +
               Subject(cert.get()));
    return HandOut(cert.get(), buffer, length);
}

SENTIQ_API void sentiqFreeMemory(void* buffer) {
    std::free(buffer);
}

SENTIQ_API void sentiqSetLoggingCallback(sentiq_log_callback callback) {
    std::lock_guard<std::mutex> guard(LogLock);
    LogReceiver = callback;
}

} // extern "C"
