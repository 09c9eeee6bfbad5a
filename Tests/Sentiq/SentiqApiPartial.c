/* A single-sign-on library that lacks one entry point (SENTIQ_OMIT names it);
   the program must leave such a library alone. */

#include "sentiqapi.h"

#include <stddef.h>

#ifndef SENTIQ_OMIT_sentiqGetStatus
SENTIQ_API int sentiqGetStatus(void) {
    return SENTIQ_AUTHENTICATED;
}
#endif
#ifndef SENTIQ_OMIT_sentiqStatusChanged
SENTIQ_API int sentiqStatusChanged(void) {
    return 0;
}
#endif
#ifndef SENTIQ_OMIT_sentiqRequestAuthCertificate
SENTIQ_API int sentiqRequestAuthCertificate(const sentiq_char16* target, const sentiq_char16* session,
                                            int kind, unsigned char** buffer, int* length) {
    (void)target, (void)session, (void)kind, (void)buffer, (void)length;
    return SENTIQ_ERROR_NO_CERTIFICATE;
}
#endif
#ifndef SENTIQ_OMIT_sentiqGetCertificate
SENTIQ_API int sentiqGetCertificate(int store, int kind, unsigned char** buffer, int* length) {
    (void)store, (void)kind, (void)buffer, (void)length;
    return SENTIQ_ERROR_NO_CERTIFICATE;
}
#endif
#ifndef SENTIQ_OMIT_sentiqFreeMemory
SENTIQ_API void sentiqFreeMemory(void* buffer) {
    (void)buffer;
}
#endif
#ifndef SENTIQ_OMIT_sentiqSetLoggingCallback
SENTIQ_API void sentiqSetLoggingCallback(sentiq_log_callback callback) {
    (void)callback;
}
#endif
