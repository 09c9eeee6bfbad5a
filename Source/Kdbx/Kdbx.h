#pragma once
// C interface of libkdbx.so: opens a KDBX database and returns it as KeePass 2 XML.
//
// Texts are zero-terminated UTF-16. Both out pointers are set to null first; on success
// (result 1) only *xml is set, on failure (result 0) only *error, in the form
// "Kind: message\r\n". Every returned text is released with KdbxFreeText.

#ifdef __cplusplus
extern "C" {
#endif

#define KDBX_API __attribute__((visibility("default")))

// keepassPath is accepted for compatibility and not used.
KDBX_API int KdbxToXml(const char16_t* keepassPath, const char16_t* dbPath, const char16_t* password,
                       char16_t** xml, char16_t** error);

// keyFilePath NULL or "" means no key file.
KDBX_API int KdbxToXmlEx(const char16_t* keepassPath, const char16_t* dbPath, const char16_t* password,
                         const char16_t* keyFilePath, char16_t** xml, char16_t** error);

// As KdbxToXmlEx, and stops early, with result 0 and an error text of the kind "Canceled",
// once *cancel is non-zero; another thread may set it at any time (it is read atomically).
// AES-KDF looks at it every millisecond or so, Argon2 only before and after its run.
// cancel NULL: never stops early.
KDBX_API int KdbxToXmlCancelable(const char16_t* keepassPath, const char16_t* dbPath,
                                 const char16_t* password, const char16_t* keyFilePath, const int* cancel,
                                 char16_t** xml, char16_t** error);

// Overwrites and frees a text returned by the functions above; NULL is allowed.
KDBX_API void KdbxFreeText(char16_t* text);

typedef int (*TKdbxToXmlFunc)(const char16_t*, const char16_t*, const char16_t*, char16_t**, char16_t**);
typedef int (*TKdbxToXmlExFunc)(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                char16_t**, char16_t**);
typedef int (*TKdbxToXmlCancelableFunc)(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                        const int*, char16_t**, char16_t**);
typedef void (*TKdbxFreeTextFunc)(char16_t*);

#ifdef __cplusplus
}
#endif
