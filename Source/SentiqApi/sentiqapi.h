#pragma once
// C interface of libsentiqapi.so, the single-sign-on client's API library. The
// program loads it at run time and binds these six functions by name; the
// stand-in built here and the real library are interchangeable at one path.
//
// Wide texts are UTF-16, zero-terminated. Buffers handed out are released with
// sentiqFreeMemory. Nothing here throws.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SENTIQ_API __attribute__((visibility("default")))

// Status numbers of sentiqGetStatus.
#define SENTIQ_DISCONNECTED 0
#define SENTIQ_CONNECTING 1
#define SENTIQ_AUTHENTICATING 2
#define SENTIQ_AUTHENTICATED 3

// Results of the certificate requests; anything but SENTIQ_OK is a failure.
#define SENTIQ_OK 0
#define SENTIQ_ERROR_NOT_AUTHENTICATED 1
#define SENTIQ_ERROR_INVALID_PARAM 2
#define SENTIQ_ERROR_NO_CERTIFICATE 3

typedef uint16_t sentiq_char16;
// Receives the library's log messages (UTF-8), possibly on its own threads.
typedef void (*sentiq_log_callback)(int level, const char* message);

SENTIQ_API int sentiqGetStatus(void);
// 1 when the status changed since the last call, else 0.
SENTIQ_API int sentiqStatusChanged(void);
// A DER X.509 login certificate for the target and session.
SENTIQ_API int sentiqRequestAuthCertificate(const sentiq_char16* target, const sentiq_char16* session,
                                            int kind, unsigned char** buffer, int* length);
// The user's DER X.509 certificate from a store.
SENTIQ_API int sentiqGetCertificate(int store, int kind, unsigned char** buffer, int* length);
SENTIQ_API void sentiqFreeMemory(void* buffer);
// Registers the receiver of log messages; null removes it.
SENTIQ_API void sentiqSetLoggingCallback(sentiq_log_callback callback);

#ifdef __cplusplus
}
#endif
