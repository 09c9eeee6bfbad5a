#pragma once
// The import model: records read from a source, the folder tree holding them,
// and the common loader behaviour.

#include "BoxAction.h"
#include "CommonLoader.h"
#include "DateText.h"
#include "Directory.h"
#include "ImportedRecord.h"
#include "UUID.h"
