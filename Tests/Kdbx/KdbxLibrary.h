#pragma once
// Loads libkdbx.so by path, as the program does, and calls it with UTF-8 texts.

#include "Kdbx.h"

#include <optional>
#include <string>

struct TKdbxResult {
    int FResult = -1;
    std::string FXml;   // empty when the XML pointer came back null
    std::string FError; // empty when the error pointer came back null
    bool FXmlSet = false;
    bool FErrorSet = false;
    bool FStaleKept = false; // an out pointer still held the value it had before the call
};

class TKdbxLibrary {
public:
    TKdbxLibrary();
    ~TKdbxLibrary();

    bool Loaded() const { return FToXmlEx && FToXml && FToXmlCancelable && FFree; }

    // keyFile: std::nullopt passes NULL; password std::nullopt passes NULL.
    TKdbxResult ToXmlEx(const std::string& dbPath, const std::optional<std::string>& password,
                        const std::optional<std::string>& keyFile) const;
    TKdbxResult ToXml(const std::string& dbPath, const std::string& password) const;
    TKdbxResult ToXmlCancelable(const std::string& dbPath, const std::string& password,
                                const int* cancel) const;

    TKdbxToXmlExFunc FToXmlEx = nullptr;
    TKdbxToXmlFunc FToXml = nullptr;
    TKdbxToXmlCancelableFunc FToXmlCancelable = nullptr;
    TKdbxFreeTextFunc FFree = nullptr;

private:
    TKdbxResult Collect(int result, char16_t* xml, char16_t* error) const;

    void* FHandle = nullptr;
};
