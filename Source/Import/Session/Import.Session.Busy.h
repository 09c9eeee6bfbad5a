#pragma once
// Tells the front end, for a scope, that server or file work is under way.

#include "Import.Session.h"

namespace Import {

class TBusy {
public:
    explicit TBusy(TImportQuestions& questions) : FQuestions(questions) { FQuestions.SetBusy(true); }
    ~TBusy() { FQuestions.SetBusy(false); }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    TImportQuestions& FQuestions;
};

} // namespace Import
