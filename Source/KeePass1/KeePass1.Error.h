#pragma once
// The one failure type inside the library; the C interface turns it into a result
// code and keeps its message for GetLastErrorMessage.

#include "KeePass1.h"

#include <stdexcept>
#include <string>

namespace Kp1 {

class TKp1Error : public std::runtime_error {
public:
    TKp1Error(int code, const std::string& message) : std::runtime_error(message), FCode(code) {}
    int Code() const { return FCode; }

private:
    int FCode;
};

[[noreturn]] inline void Fail(int code, const std::string& message) {
    throw TKp1Error(code, message);
}

inline constexpr const char* WrongKeyMessage =
    "The master password or key file is wrong, or the file is damaged.";
inline constexpr const char* StructureMessage =
    "The database contents are damaged: the groups and entries cannot be read.";

} // namespace Kp1
